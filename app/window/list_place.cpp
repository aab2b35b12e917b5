#include "app/window/list_place.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace {

using PathIndex = std::unordered_map<std::u16string_view, int>;

PathIndex indexByPath(const std::vector<ResultRow>& rows) {
    PathIndex index;
    index.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) index.emplace(rows[i].fullPath, static_cast<int>(i));
    return index;
}

int find(const PathIndex& index, const std::vector<ResultRow>& rows, int at) {
    if (at < 0 || static_cast<size_t>(at) >= rows.size()) return -1;
    const auto hit = index.find(rows[at].fullPath);
    return hit == index.end() ? -1 : hit->second;
}

}  // namespace

ListPlace keepListPlace(const std::vector<ResultRow>& oldRows, const ListPlace& before,
                        const std::vector<ResultRow>& freshRows) {
    ListPlace after;
    if (freshRows.empty()) return after;
    const PathIndex fresh = indexByPath(freshRows);
    after.selected = find(fresh, oldRows, before.selected);
    const int oldCount = static_cast<int>(oldRows.size());
    for (int i = std::max(0, before.top); i < oldCount; ++i) {
        if (const int at = find(fresh, oldRows, i); at >= 0) {
            after.top = at;
            return after;
        }
    }
    for (int i = std::min(before.top, oldCount) - 1; i >= 0; --i) {
        if (const int at = find(fresh, oldRows, i); at >= 0) {
            after.top = at;
            return after;
        }
    }
    return after;
}

void carryDetails(const std::vector<ResultRow>& oldRows, std::vector<ResultRow>& freshRows) {
    const PathIndex old = indexByPath(oldRows);
    for (ResultRow& row : freshRows) {
        const auto hit = old.find(row.fullPath);
        if (hit == old.end()) continue;
        const ResultRow& known = oldRows[hit->second];
        if (!known.detailsLoaded) continue;
        row.sizeText = known.sizeText;
        row.createdText = known.createdText;
        row.modifiedText = known.modifiedText;
        row.changedText = known.changedText;
        row.detailsLoaded = true;
        row.detailsRequested = false;
    }
}
