// Deleting a file or a folder with everything in it, or moving it to the
// Recycle Bin (the freedesktop Trash on POSIX), without any dialog.
#pragma once

#include <cstdint>
#include <string_view>

struct RemovalResult {
    uint32_t code = 0;     // 0, or the shell's or system's failure code
    bool aborted = false;  // the operation was cancelled before it finished
};

RemovalResult removeItem(std::u16string_view path, bool toRecycleBin);
