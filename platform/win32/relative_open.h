// Opening an item relative to an open folder handle (NtCreateFile with a
// root directory): the step of the handle walk, and how delete, the Recycle
// Bin and the file reader reach an item inside a verified folder.
#pragma once

#include <windows.h>

#include <string_view>
#include <vector>

#include "platform/handle_walk.h"

// Access and share as CreateFileW's; options are NtCreateFile's
// (FILE_DIRECTORY_FILE, FILE_OPEN_REPARSE_POINT, ...). INVALID_HANDLE_VALUE
// with the last error set on failure.
HANDLE openRelative(HANDLE folder, std::u16string_view name, DWORD access, DWORD share, ULONG options);

// The item's attributes and reparse tag; a tag that cannot be read counts
// as a symbolic link, so the item is treated as a link.
FILE_ATTRIBUTE_TAG_INFO attributeTag(HANDLE item);

// A reparse point that names another item (symbolic link, junction, mount point).
bool isLinkTag(const FILE_ATTRIBUTE_TAG_INFO& tag);

// The handle walk with every folder on the way kept open in pins, shared
// for reading and writing but not deleting, so that none of them can be
// renamed or replaced while the pins are held. The last pin is the folder
// that holds path's item.
bool pinFoldersOf(std::u16string_view path, std::vector<FolderHandle>& pins, std::u16string& name);
