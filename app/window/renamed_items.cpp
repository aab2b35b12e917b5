#include "app/window/renamed_items.h"

#include <unordered_set>

#include "platform/case_compare.h"

namespace {

// The path with oldPath (the item, or a folder above it) replaced by newPath,
// or nothing.
bool renameIn(std::u16string& path, const RenamedItem& item) {
    if (!startsWithIgnoreCase(path, item.oldPath)) return false;
    if (path.size() == item.oldPath.size()) {
        path = item.newPath;
        return true;
    }
    if (!item.isFolder || path[item.oldPath.size()] != u'\\') return false;
    path = item.newPath + path.substr(item.oldPath.size());
    return true;
}

}  // namespace

void rememberRename(RenamedItems& items, RenamedItem item) {
    items.push_back(std::move(item));
    if (items.size() > renamedItemsKept) items.erase(items.begin(), items.end() - renamedItemsKept);
}

std::u16string pathAfterRenames(std::u16string_view path, const RenamedItems& items) {
    std::u16string renamed(path);
    for (const RenamedItem& item : items) renameIn(renamed, item);
    return renamed;
}

ResultRow rowAt(const ResultRow& row, std::u16string_view path) {
    ResultRow moved = renamedRow(row, path);
    const size_t separator = path.rfind(u'\\');
    moved.folderText = std::u16string(separator == std::u16string_view::npos ? path : path.substr(0, separator));
    return moved;
}

void applyRename(std::vector<ResultRow>& rows, const RenamedItem& item) {
    for (ResultRow& row : rows) {
        std::u16string path = row.fullPath;
        if (renameIn(path, item)) row = rowAt(row, path);
    }
}

std::vector<ResultRow> followRenames(std::vector<ResultRow> rows, const RenamedItems& items,
                                     const std::function<bool(std::u16string_view path)>& exists) {
    if (items.empty()) return rows;
    std::unordered_set<std::u16string> answered;
    for (const ResultRow& row : rows) answered.insert(row.fullPath);
    std::vector<ResultRow> kept;
    kept.reserve(rows.size());
    for (ResultRow& row : rows) {
        const std::u16string path = pathAfterRenames(row.fullPath, items);
        if (path == row.fullPath) {
            kept.push_back(std::move(row));
            continue;
        }
        // After a change of letter case alone both paths name the same item.
        if (!equalsIgnoreCase(path, row.fullPath) && exists(row.fullPath)) {
            kept.push_back(std::move(row));
        } else if (!answered.count(path) && exists(path)) {
            answered.insert(path);
            kept.push_back(rowAt(row, path));
        }
    }
    return kept;
}
