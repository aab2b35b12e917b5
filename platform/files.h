// Files through the platform: attributes of one path.
#pragma once

#include <cstdint>
#include <string_view>

struct FileAttributes {
    bool isDirectory = false;
    bool isReparsePoint = false;
    // A link that stands for another item: a POSIX symbolic link, or on
    // Windows a reparse point with a name-surrogate tag (symbolic link,
    // junction, mount point). Cloud and deduplicated files are not links.
    bool isLink = false;
    uint64_t size = 0;
    uint64_t creationTime = 0;   // 100 ns ticks since 1601
    uint64_t lastWriteTime = 0;  // 100 ns ticks since 1601
};

// Standard attributes of a Windows-form path, of the item itself when it is
// a link; false (with lastSystemError set) when the path cannot be queried.
bool readFileAttributes(std::u16string_view path, FileAttributes& attributes);
