/*
 * Orders two rows by the chosen key, turns the sign for a descending sort and lets rank settle
 * ties. The full comparison and the one before the path share a template whose flag says whether
 * paths may be read. sortValue packs a size or time into an unsigned number that agrees with the
 * key comparison.
 */
#include "engine/search/sort_order.h"

#include "engine/search/ranking.h"
#include "platform/case_compare.h"

namespace {

template <typename T>
int threeWay(T a, T b) {
    // Compares instead of subtracting, which could wrap for 64-bit sizes and times.
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The sort key alone, smaller first; 0 for rank (betterRow decides).
int compareKey(SortKey key, const SortFields& a, const SortFields& b) {
    switch (key) {
        case SortKey::Rank: return 0;
        case SortKey::Name: return compareIgnoreCase(a.name, b.name);
        case SortKey::Path: return compareIgnoreCase(a.path, b.path);
        case SortKey::Extension: return compareIgnoreCase(a.extension, b.extension);
        case SortKey::Size: return threeWay(a.size, b.size);
        case SortKey::Modified: return threeWay(a.modifiedUnix, b.modifiedUnix);
        case SortKey::Created: return threeWay(a.createdUnix, b.createdUnix);
        case SortKey::Changed: return threeWay(a.changedUnix, b.changedUnix);
    }
    return 0;
}

RankKey rankKeyOf(const SortFields& fields) { return {fields.score, fields.isDirectory, fields.name, fields.path}; }

template <bool withPath>
int compareWith(const SortOrder& order, const SortFields& a, const SortFields& b) {
    // The path outranks everything else in this sort, so the rank fields must not decide before it
    // is read.
    if (order.key == SortKey::Path && !withPath) return 0;
    // Only the key is reversed: of two files of equal size, the better ranked comes first in both
    // directions.
    if (const int key = compareKey(order.key, a, b); key != 0) return order.descending ? -key : key;
    const int rank = withPath ? compareRank(rankKeyOf(a), rankKeyOf(b)) : rankBeforePath(rankKeyOf(a), rankKeyOf(b));
    // Rank ascending: the worst first.
    return order.key == SortKey::Rank && !order.descending ? -rank : rank;
}

}  // namespace

SortFields sortFieldsOf(const SearchRow& row) {
    return {row.score, row.isDirectory, row.name, row.path, row.extension, row.size,
            row.createdUnix, row.modifiedUnix, row.changedUnix};
}

int compareSorted(const SortOrder& order, const SortFields& a, const SortFields& b) {
    return compareWith<true>(order, a, b);
}

int compareSortedBeforePath(const SortOrder& order, const SortFields& a, const SortFields& b) {
    return compareWith<false>(order, a, b);
}

bool sortsByValue(const SortOrder& order) {
    return order.key == SortKey::Size || order.key == SortKey::Modified || order.key == SortKey::Created ||
           order.key == SortKey::Changed;
}

uint64_t sortValue(const SortOrder& order, uint64_t size, int64_t createdUnix, int64_t modifiedUnix,
                   int64_t changedUnix) {
    uint64_t value = 0;
    switch (order.key) {
        case SortKey::Size: value = size; break;
        // Signed times in unsigned order: flip the sign bit.
        case SortKey::Modified: value = static_cast<uint64_t>(modifiedUnix) ^ (1ull << 63); break;
        // As an example, -1 becomes 0x7FFFFFFFFFFFFFFF and 0 becomes 0x8000000000000000, so the
        // earlier time stays smaller.
        case SortKey::Created: value = static_cast<uint64_t>(createdUnix) ^ (1ull << 63); break;
        case SortKey::Changed: value = static_cast<uint64_t>(changedUnix) ^ (1ull << 63); break;
        default: break;
    }
    // Ascending wants small values on top: size 10 becomes 2^64 - 11, above the 2^64 - 21 of size
    // 20. For keys that sortsByValue rejects, every row gets the same number.
    return order.descending ? value : ~value;
}
