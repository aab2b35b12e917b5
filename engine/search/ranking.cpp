#include "engine/search/ranking.h"

#include "engine/core/case_compare.h"

bool betterRank(const RankKey& a, const RankKey& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.isDirectory != b.isDirectory) return !a.isDirectory;
    if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
    if (const int byName = compareIgnoreCase(a.name, b.name); byName != 0) return byName < 0;
    return compareIgnoreCase(a.path, b.path) < 0;
}

bool betterRow(const SearchRow& a, const SearchRow& b) {
    return betterRank({a.score, a.isDirectory, a.name, a.path}, {b.score, b.isDirectory, b.name, b.path});
}
