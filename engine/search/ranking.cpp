/*
 * Compares two results key by key, the first difference deciding: score, file before folder, name
 * length, name, path. The path is left to compareRank, so callers of rankBeforePath can do without
 * it.
 */
#include "engine/search/ranking.h"

#include "platform/case_compare.h"

int rankBeforePath(const RankKey& a, const RankKey& b) {
    if (a.score != b.score) return a.score > b.score ? -1 : 1;
    if (a.isDirectory != b.isDirectory) return a.isDirectory ? 1 : -1;
    if (a.name.size() != b.name.size()) return a.name.size() < b.name.size() ? -1 : 1;
    return compareIgnoreCase(a.name, b.name);
}

int compareRank(const RankKey& a, const RankKey& b) {
    if (const int before = rankBeforePath(a, b); before != 0) return before;
    return compareIgnoreCase(a.path, b.path);
}

bool betterRank(const RankKey& a, const RankKey& b) { return compareRank(a, b) < 0; }

bool betterRow(const SearchRow& a, const SearchRow& b) {
    // The temporary keys serve only this comparison.
    return betterRank({a.score, a.isDirectory, a.name, a.path}, {b.score, b.isDirectory, b.name, b.path});
}
