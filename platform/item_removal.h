// Removing items one at a time, or moving one to the Recycle Bin (the
// freedesktop Trash on POSIX), without any dialog. None of these follows a
// link in the last component: a link is removed or moved as itself. Walking a
// folder and deciding what to remove is the engine's (engine/actions).
#pragma once

#include <cstdint>
#include <string_view>

struct RemovalResult {
    uint32_t code = 0;     // 0, or the shell's or system's failure code
    bool aborted = false;  // the operation was cancelled before it finished
};

// Moves one file, folder or link (as itself) to the Recycle Bin.
RemovalResult moveToRecycleBin(std::u16string_view path);

// Removes one file, or one link of any kind; directoryLink tells a link that
// stands for a folder (a junction or directory symbolic link on Windows).
// 0 or a Win32 code.
uint32_t removeFileOrLink(std::u16string_view path, bool directoryLink);

// Removes one empty folder that is not a link. 0 or a Win32 code.
uint32_t removeEmptyFolder(std::u16string_view path);
