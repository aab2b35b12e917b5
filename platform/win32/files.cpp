/*
 * Fills a FileAttributes from one lookup by path, joining sizes and times from their 32-bit
 * halves. A reparse point costs a second lookup, for the tag that tells links from other kinds.
 */
#include "platform/files.h"

#include <windows.h>

#include "platform/native_path.h"

bool readFileAttributes(std::u16string_view path, FileAttributes& attributes) {
    const NativePath native = toNativePath(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // Returns before attributes is touched, so the caller's values survive a failure.
    if (!GetFileAttributesExW(native.c_str(), GetFileExInfoStandard, &data)) return false;
    attributes.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    attributes.isReparsePoint = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    attributes.isLink = false;
    if (attributes.isReparsePoint) {
        // The listing tells the reparse tag; when it cannot, count it a link,
        // which a delete removes without entering.
        WIN32_FIND_DATAW found{};
        const HANDLE handle = FindFirstFileW(native.c_str(), &found);
        // For a reparse point dwReserved0 holds the tag. Name surrogates, such as symbolic links
        // and junctions, count as links; cloud files, for example, do not.
        attributes.isLink = handle == INVALID_HANDLE_VALUE || IsReparseTagNameSurrogate(found.dwReserved0);
        if (handle != INVALID_HANDLE_VALUE) FindClose(handle);
    }
    attributes.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // Both times stay in FILETIME units, 100-nanosecond ticks since 1601.
    attributes.creationTime =
        (static_cast<uint64_t>(data.ftCreationTime.dwHighDateTime) << 32) | data.ftCreationTime.dwLowDateTime;
    attributes.lastWriteTime =
        (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    return true;
}
