// Fuzzy terms: how close a record's name, its words and its path's words come
// to the term, by Levenshtein distance with ASCII letters folded.
//
// A fuzzy search measures tens of words per record over millions of records,
// so the matcher never builds the classic table: the distance is bit-parallel
// (one machine word per text unit for terms of up to 64 units; a band of the
// table around its diagonal above that), and most words are rejected before
// it runs (their length, or units the term lacks). The prepared term and the
// distances of the last few folders seen are thread-local: threads scoring
// records at once share nothing, and the records of one folder, which
// indexers list together, split its words once.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/search/search_query.h"

constexpr int32_t noMatch = -1;

// Levenshtein distance (ASCII letters folded) when it is at most limit; some
// value above limit otherwise.
uint32_t boundedEditDistance(std::u16string_view a, std::u16string_view b, uint32_t limit);

// 0 without a fuzzy term, noMatch when nothing is close enough, else a score.
// folderDistance, when given, is the caller's memo of the distance of the
// path's folder part (path without name), shared by every record whose path
// has that same folder part; unknownFolderDistance until it is first measured.
// Once it is known, the path itself is read only where fuzzyReadsWholePath.
constexpr uint32_t unknownFolderDistance = UINT32_MAX;
bool fuzzyReadsWholePath(const SearchQuery& query);
// The smallest distance of a word of text to the query's fuzzy term, or one
// more than the term's limit: the memo's value for a folder whose path has
// the words of text and no others. A path's words are those of its folders'
// names, so a folder's value is the smaller of its parent's and its name's.
uint32_t fuzzyWordsDistance(std::u16string_view text, const SearchQuery& query);
int32_t fuzzyScore(std::u16string_view name, std::u16string_view path, const SearchQuery& query,
                   uint32_t* folderDistance = nullptr);
