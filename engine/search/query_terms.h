// The terms of the query language that filter or order records by what the
// store holds besides names: sort:, size:, dm:/dc:, parent:/infolder:/depth:,
// case: and the NOT of any term. Read by query_terms.cpp, applied by
// record_terms.h and sort_order.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class SortKey : uint8_t { Rank, Name, Path, Size, Extension, Modified, Created, Changed };

// Descending puts the larger value (the better rank, the later time, the
// later text) first.
struct SortOrder {
    SortKey key = SortKey::Rank;
    bool descending = true;
    bool given = false;  // a sort: term was read
};

// One size or time term: the record passes when its value lies in
// [low, high] (inclusive), or outside it when negated.
enum class DetailField : uint8_t { Size, Modified, Created };

struct DetailTerm {
    DetailField field = DetailField::Size;
    uint64_t sizeLow = 0;
    uint64_t sizeHigh = UINT64_MAX;
    int64_t timeLow = INT64_MIN;
    int64_t timeHigh = INT64_MAX;
    bool negated = false;
};

// parent:PATH (entries directly in it), infolder:PATH (anywhere below it),
// depth: (path components below the drive root; C:\ is 0, C:\a is 1).
enum class FolderTermKind : uint8_t { Parent, InFolder, Depth };

struct FolderTerm {
    FolderTermKind kind = FolderTermKind::Parent;
    std::u16string path;  // backslashes, no trailing separator ("C:" for C:\)
    uint32_t depthLow = 0;
    uint32_t depthHigh = UINT32_MAX;
    bool negated = false;
};

// A case: term: the name (or path) must hold one of these texts exactly as
// typed; a text with * or ? must match the whole name (or path) with case.
struct CaseText {
    bool inPath = false;
    std::vector<std::u16string> anyOf;
};
