// The engine's delete: one file or folder is deleted or moved to the Recycle
// Bin, then its record leaves the index at once, before the change journal
// reports it. The index changes only after the file operation succeeded.
#pragma once

#include <string_view>

#include "engine/index/installed_index.h"

// Deletes or recycles path; on failure sets the last error and returns false.
bool deleteOrRecycle(std::u16string_view path, bool toRecycleBin);

// Removes the first record whose path equals path ignoring case (the caller
// holds indexLock exclusively). Records below a deleted folder stay until the
// journal reports them. indexRevision is not advanced.
void removeDeletedRecord(InstalledIndex& installed, std::u16string_view path);
