// Holds a file open so that no other opener may share it, as another
// program's exclusive lock does on Windows. POSIX has no such locks: there
// the hold is never active and the tests that need it skip.
#pragma once

#include <cstdint>
#include <filesystem>

class LockedFile {
public:
    explicit LockedFile(const std::filesystem::path& path);
    ~LockedFile();
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    bool active() const { return handle_ != 0; }

private:
    uintptr_t handle_ = 0;
};
