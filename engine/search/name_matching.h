// Name matching: whether a record's name and path satisfy the name, path,
// regular-expression and fuzzy terms of a query, and how well (scoreRecord).
// The constants in name_matching.cpp and fuzzy_matching.cpp are the whole
// ranking policy.
//
// Case: findIgnoreCase folds by the simple upper-case mapping of each UTF-16
// unit (non-ASCII letters match across case); the wildcard and fuzzy matchers
// fold ASCII letters only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/index/file_record.h"
#include "engine/search/fuzzy_matching.h"
#include "engine/search/regex.h"
#include "engine/search/search_query.h"
#include "engine/search/word_tokens.h"

// The regular expression's matcher gave up on the record: neither a match nor
// a non-match, so the search cannot answer.
constexpr int32_t regexGaveUp = INT32_MIN;

// First position of needle in text ignoring case, or npos. An empty needle is
// found at 0.
size_t findIgnoreCase(std::u16string_view text, std::u16string_view needle);

// Whether the whole text matches the "*"/"?" pattern.
bool wildcardMatch(std::u16string_view text, std::u16string_view pattern);

// The maximal runs of units that are neither word separators nor white space.
std::vector<std::u16string_view> splitTokens(std::u16string_view text);

// The record's relevance for the query (higher is better), or a negative
// value when it is not a result (regexGaveUp when the expression's matcher gave
// up on it). expression is null when the query has none.
int32_t scoreRecord(const FileRecord& record, const SearchQuery& query, const CompiledRegex* expression);
