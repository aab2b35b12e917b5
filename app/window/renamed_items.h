// Items the popup renamed before the index knew. A rename does not change the
// index: the change journal or the folder watcher brings the new name later
// (a watcher that misses the change, never), so an answer to a later search,
// such as the one after a delete, may still hold the old path. Every answer
// passes through these renames so that a row shows the item as the disk has it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/window/result_row.h"

struct RenamedItem {
    std::u16string oldPath;
    std::u16string newPath;
    bool isFolder = false;  // the paths below it were renamed as well
};
using RenamedItems = std::vector<RenamedItem>;

// The renames kept; older ones are forgotten (by then the index has them).
constexpr size_t renamedItemsKept = 64;

void rememberRename(RenamedItems& items, RenamedItem item);

// The path after the renames, applied in their order, ignoring case as the
// file system does: the item itself, or an entry below a renamed folder.
// The path itself when none applies.
std::u16string pathAfterRenames(std::u16string_view path, const RenamedItems& items);

// Row moved to path: its name, extension, category and folder follow the
// path; its loaded details stay.
ResultRow rowAt(const ResultRow& row, std::u16string_view path);

// The rows at or below the item's old path, moved to the new one (the
// rename has just succeeded, so no disk is asked).
void applyRename(std::vector<ResultRow>& rows, const RenamedItem& item);

// An answer's rows as the disk has them. A row whose path the renames change
// stays as it is when its old path exists (something of that name is there
// again), shows the renamed item when only the new path exists, and is left
// out when neither exists or the answer already holds the new path. exists
// asks the disk, and is asked only for such rows.
std::vector<ResultRow> followRenames(std::vector<ResultRow> rows, const RenamedItems& items,
                                     const std::function<bool(std::u16string_view path)>& exists);
