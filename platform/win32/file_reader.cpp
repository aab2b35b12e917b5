/*
 * Opens a file without following a link in its place, then reads it by position or in sequence.
 * open gets a handle to the parent folder, opens the name relative to it and stores the result in
 * handle_ only once its checks have passed. readAt and read loop until the count is met or the
 * file ends, so a true result with a short bytesRead means the end of the file.
 */
#include "platform/file_reader.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>

#include "platform/win32/relative_open.h"

namespace {

HANDLE handleOf(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// ReadFile takes 32-bit counts; larger requests go in pieces.
constexpr size_t largestRead = size_t{1} << 30;

}  // namespace

bool FileReader::open(std::u16string_view path, ReadPattern pattern) {
    // A reader can be reused: the earlier file is closed first, and after a failure below the
    // reader stays closed.
    close();
    runReaderOpenHook(path);
    if (!isPlainDrivePath(path)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    FolderHandle parent;
    std::u16string name;
    if (!openParentBeneath(path, parent, name)) return false;
    const HANDLE folder = reinterpret_cast<HANDLE>(parent.native());
    const ULONG hint = pattern == ReadPattern::sequential ? FILE_SEQUENTIAL_ONLY : FILE_RANDOM_ACCESS;
    // FILE_SYNCHRONOUS_IO_NONALERT gives the handle a file position of its own, which read depends
    // on.
    const auto openAs = [&](ULONG options) {
        return openRelative(folder, name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | hint | options);
    };
    // The reparse point itself opens, never its target.
    HANDLE file = openAs(FILE_OPEN_REPARSE_POINT);
    if (file == INVALID_HANDLE_VALUE) return false;
    const FILE_ATTRIBUTE_TAG_INFO tag = attributeTag(file);
    bool regular = (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    if (regular && (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // Links, junctions and mount points name another item and are refused.
        // Other reparse points (compressed system files, cloud files) are the
        // file itself behind a filter: it is read through the filter, and only
        // if the name in the same folder still leads to the same file.
        BY_HANDLE_FILE_INFORMATION seen{};
        // The identity is taken from the first handle before it closes, to compare with the
        // reopened file. For a link the query is skipped and regular becomes false.
        regular = !isLinkTag(tag) && GetFileInformationByHandle(file, &seen);
        CloseHandle(file);
        // Without FILE_OPEN_REPARSE_POINT the filter answers for the content.
        file = regular ? openAs(0) : INVALID_HANDLE_VALUE;
        BY_HANDLE_FILE_INFORMATION reopened{};
        regular = file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &reopened) &&
                  reopened.dwVolumeSerialNumber == seen.dwVolumeSerialNumber &&
                  reopened.nFileIndexHigh == seen.nFileIndexHigh && reopened.nFileIndexLow == seen.nFileIndexLow;
    }
    if (!regular) {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        // Set after CloseHandle so that nothing replaces it. It also covers a second open that
        // failed for another reason.
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    handle_ = reinterpret_cast<intptr_t>(file);
    return true;
}

bool FileReader::readAt(uint64_t offset, void* buffer, size_t count, size_t& bytesRead) {
    bytesRead = 0;
    while (bytesRead < count) {
        const uint64_t at = offset + bytesRead;
        OVERLAPPED position{};
        // The offset travels in two 32-bit halves: 0x100000010 becomes Offset 0x10 and OffsetHigh
        // 1. On a synchronous handle such a read also moves the file position, so a later read
        // continues after it.
        position.Offset = static_cast<DWORD>(at);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min(count - bytesRead, largestRead));
        if (!ReadFile(handleOf(handle_), static_cast<char*>(buffer) + bytesRead, want, &got, &position)) {
            // With an explicit position, a read starting at or past the end fails with this code
            // instead of succeeding with 0 bytes.
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            // bytesRead keeps what earlier pieces delivered, and the read hook is not run.
            return false;
        }
        if (got == 0) break;
        bytesRead += got;
    }
    runReaderReadHook(bytesRead);
    return true;
}

bool FileReader::read(void* buffer, size_t count, size_t& bytesRead) {
    bytesRead = 0;
    while (bytesRead < count) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min(count - bytesRead, largestRead));
        if (!ReadFile(handleOf(handle_), static_cast<char*>(buffer) + bytesRead, want, &got, nullptr)) return false;
        // Without an OVERLAPPED the end of the file is a success with 0 bytes, so no error code
        // needs checking here.
        if (got == 0) break;
        bytesRead += got;
    }
    runReaderReadHook(bytesRead);
    return true;
}

bool FileReader::size(uint64_t& bytes) const {
    LARGE_INTEGER value{};
    if (!GetFileSizeEx(handleOf(handle_), &value)) return false;
    bytes = static_cast<uint64_t>(value.QuadPart);
    return true;
}

bool FileReader::identity(FileIdentity& identity) const {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handleOf(handle_), &information)) return false;
    // The index halves are joined after widening: high 1 and low 2 give 0x100000002.
    identity = {information.dwVolumeSerialNumber,
                (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
    return true;
}

void FileReader::close() {
    // Closing a closed reader does nothing, which lets open call this first.
    if (handle_ == closedHandle) return;
    CloseHandle(handleOf(handle_));
    handle_ = closedHandle;
}
