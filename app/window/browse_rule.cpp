#include "app/window/browse_rule.h"

#include <algorithm>

EmptyBoxView emptyBoxView(const CategorySelection& categorySelected, std::u16string_view scopeFolder,
                          size_t recentQueryCount) {
    const bool anyCategory = std::find(categorySelected.begin(), categorySelected.end(), true) != categorySelected.end();
    if (anyCategory || !scopeFolder.empty()) return EmptyBoxView::Browse;
    return recentQueryCount > 0 ? EmptyBoxView::RecentQueries : EmptyBoxView::Nothing;
}

void sortNewestFirst(std::vector<ResultRow>& rows) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ResultRow& a, const ResultRow& b) { return a.modifiedUnix > b.modifiedUnix; });
}

size_t recentQueryLines(size_t count, int height, int top, int lineHeight) {
    if (lineHeight <= 0 || height <= top) return 0;
    return std::min(count, static_cast<size_t>((height - top) / lineHeight));
}

std::optional<size_t> recentQueryAt(int y, size_t count, int height, int top, int lineHeight) {
    if (y < top || lineHeight <= 0) return std::nullopt;
    const size_t line = static_cast<size_t>((y - top) / lineHeight);
    if (line >= recentQueryLines(count, height, top, lineHeight)) return std::nullopt;
    return line;
}
