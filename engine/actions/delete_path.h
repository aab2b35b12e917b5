// The engine's delete: one file or folder is deleted or moved to the Recycle
// Bin, then its records leave the index at once, before the change journal
// reports it. The item is exactly the one named (removal_plan.h: one
// spelling, links removed as links, never a path through a link), and the
// index follows the disk: a folder's whole tree leaves with it, and a delete
// that fails part way removes the rows of what did go and keeps the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/actions/removal_plan.h"
#include "engine/index/installed_index.h"

struct DeleteOutcome {
    uint32_t code = 0;         // 0 when the item is gone, else the failure's code
    bool aborted = false;      // the Recycle Bin operation was cancelled
    bool wholeFolder = false;  // the item was a folder and its tree went with it
    std::vector<std::u16string> removed;  // after a failure part way: what did go
};

// The file-system half: removes or recycles the item at a normalised path.
// Sets no error text.
DeleteOutcome deleteOrRecycle(const DeleteTarget& target, bool toRecycleBin);

// The index half (the caller holds indexLock exclusively): removes the rows of
// what the delete at path removed; returns their number. indexRevision is the
// caller's to advance.
size_t forgetDeletedItems(InstalledIndex& installed, std::u16string_view path, const DeleteOutcome& outcome);

// Removes the first record at path exactly, or else the first that equals
// it ignoring case (a case-insensitive drive named in another case).
bool removeDeletedRecord(InstalledIndex& installed, std::u16string_view path);
