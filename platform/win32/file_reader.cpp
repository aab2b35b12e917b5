#include "platform/file_reader.h"

#include <windows.h>

#include <algorithm>

#include "platform/native_path.h"

namespace {

HANDLE handleOf(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// ReadFile takes 32-bit counts; larger requests go in pieces.
constexpr size_t largestRead = size_t{1} << 30;

}  // namespace

bool FileReader::open(std::u16string_view path, ReadPattern pattern) {
    close();
    const NativePath native = toNativePath(path);
    const DWORD hint = pattern == ReadPattern::sequential ? FILE_FLAG_SEQUENTIAL_SCAN : FILE_FLAG_RANDOM_ACCESS;
    HANDLE file = CreateFileW(native.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | hint, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    handle_ = reinterpret_cast<intptr_t>(file);
    return true;
}

bool FileReader::readAt(uint64_t offset, void* buffer, size_t count, size_t& bytesRead) {
    bytesRead = 0;
    while (bytesRead < count) {
        const uint64_t at = offset + bytesRead;
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(at);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min(count - bytesRead, largestRead));
        if (!ReadFile(handleOf(handle_), static_cast<char*>(buffer) + bytesRead, want, &got, &position)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return false;
        }
        if (got == 0) break;
        bytesRead += got;
    }
    return true;
}

bool FileReader::read(void* buffer, size_t count, size_t& bytesRead) {
    bytesRead = 0;
    while (bytesRead < count) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min(count - bytesRead, largestRead));
        if (!ReadFile(handleOf(handle_), static_cast<char*>(buffer) + bytesRead, want, &got, nullptr)) return false;
        if (got == 0) break;
        bytesRead += got;
    }
    return true;
}

bool FileReader::size(uint64_t& bytes) const {
    LARGE_INTEGER value{};
    if (!GetFileSizeEx(handleOf(handle_), &value)) return false;
    bytes = static_cast<uint64_t>(value.QuadPart);
    return true;
}

void FileReader::close() {
    if (handle_ == closedHandle) return;
    CloseHandle(handleOf(handle_));
    handle_ = closedHandle;
}
