// The order of a search's rows: by rank (betterRow), or by the key of a
// sort: term with betterRow breaking its ties. Candidates and rows order the
// same way, so the best `limit` kept during the scan are the best of all.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/search/query_terms.h"
#include "engine/search/search_row.h"

struct SortFields {
    int32_t score;
    bool isDirectory;
    std::u16string_view name;
    std::u16string_view path;
    std::u16string_view extension;
    uint64_t size;
    int64_t createdUnix;
    int64_t modifiedUnix;
    int64_t changedUnix;
};

SortFields sortFieldsOf(const SearchRow& row);

// Negative when a sorts before b, positive after, 0 when they tie.
int compareSorted(const SortOrder& order, const SortFields& a, const SortFields& b);
// The same without the paths: 0 when only they can tell (they are not read).
int compareSortedBeforePath(const SortOrder& order, const SortFields& a, const SortFields& b);

// Sizes and times as one number that grows as rows get better, so that
// scan workers can share a bound: a row whose number lies below the worst
// row a full top-K keeps can never be among the best.
bool sortsByValue(const SortOrder& order);
uint64_t sortValue(const SortOrder& order, uint64_t size, int64_t createdUnix, int64_t modifiedUnix,
                   int64_t changedUnix);
