// Files through the platform: attributes of one path.
#pragma once

#include <cstdint>
#include <string_view>

struct FileAttributes {
    bool isDirectory = false;
    bool isReparsePoint = false;
    uint64_t size = 0;
    uint64_t creationTime = 0;   // 100 ns ticks since 1601
    uint64_t lastWriteTime = 0;  // 100 ns ticks since 1601
};

// Standard attributes of a Windows-form path; false (with lastSystemError set)
// when the path cannot be queried.
bool readFileAttributes(std::u16string_view path, FileAttributes& attributes);
