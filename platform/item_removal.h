// Removing items one at a time, or moving one to the Recycle Bin (the
// freedesktop Trash on POSIX), without any dialog. Each resolves the item
// through the handle walk (handle_walk.h) and acts relative to the folder
// that holds it, never through a full path: no folder on the way is followed
// when it is a link, even one swapped in after the engine looked, and a link
// in the last component is removed or moved as itself. Walking a folder and
// deciding what to remove is the engine's (engine/actions).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/handle_walk.h"

struct RemovalResult {
    uint32_t code = 0;     // 0, or the shell's or system's failure code
    bool aborted = false;  // the operation was cancelled before it finished
};

// Moves one file, folder or link (as itself) to the Recycle Bin, when the
// item at path is still the one that was looked at (expected); else nothing
// stays moved and the code is 1921.
RemovalResult moveToRecycleBin(std::u16string_view path, const FileIdentity& expected);

// Removes one file, or one link of any kind; directoryLink tells a link that
// stands for a folder (a junction or directory symbolic link on Windows).
// 0 or a Win32 code.
uint32_t removeFileOrLink(std::u16string_view path, bool directoryLink);

// Removes one empty folder that is not a link (a link in its place: 1921).
// 0 or a Win32 code.
uint32_t removeEmptyFolder(std::u16string_view path);
