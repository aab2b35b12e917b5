/*
 * Holds a file open with no sharing, so other opens to read, write or delete it fail until
 * destruction.
 */
#include "tests/support/locked_file.h"

#include <windows.h>

LockedFile::LockedFile(const std::filesystem::path& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) handle_ = reinterpret_cast<uintptr_t>(file);
}

LockedFile::~LockedFile() {
    if (handle_ != 0) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}
