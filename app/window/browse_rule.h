// What the list shows while the search box is empty: with a category or a
// scope folder set, every item they select, newest first; with nothing set,
// the recent queries to pick from; else nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/window/result_row.h"

enum class EmptyBoxView { Nothing, Browse, RecentQueries };

EmptyBoxView emptyBoxView(const CategorySelection& categorySelected, std::u16string_view scopeFolder,
                          size_t recentQueryCount);

// The query the engine gets when browsing: every name (the categories and
// the scope narrow it as they narrow any query).
inline constexpr std::u16string_view browseQuery = u"*";

// Newest modification first; equal times keep their order.
void sortNewestFirst(std::vector<ResultRow>& rows);

// The recent queries drawn in the empty list: lineHeight high each, from top,
// as many as fit in height (at most count). recentQueryAt: the query's index
// under y, if any.
size_t recentQueryLines(size_t count, int height, int top, int lineHeight);
std::optional<size_t> recentQueryAt(int y, size_t count, int height, int top, int lineHeight);
