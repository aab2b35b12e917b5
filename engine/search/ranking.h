// The order of ranked results: score, then files before folders, shorter
// names, names and then paths in ordinal ignore-case order.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/search/search_row.h"

struct RankKey {
    int32_t score;
    bool isDirectory;
    std::u16string_view name;
    std::u16string_view path;
};

// True when a sorts before b. Rows equal in all of these may come in any
// order; a search puts them in index order, whatever threads scanned them.
bool betterRank(const RankKey& a, const RankKey& b);
// Negative when a sorts before b, positive after, 0 when they tie.
int compareRank(const RankKey& a, const RankKey& b);
// The same order up to the paths: negative when a sorts before b, positive
// after, 0 when only the paths can tell (which are not read).
int rankBeforePath(const RankKey& a, const RankKey& b);
bool betterRow(const SearchRow& a, const SearchRow& b);
