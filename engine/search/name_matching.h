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
#include <optional>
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
// The same comparing units exactly (case: terms).
bool wildcardMatchWithCase(std::u16string_view text, std::u16string_view pattern);

// The maximal runs of units that are neither word separators nor white space.
std::vector<std::u16string_view> splitTokens(std::u16string_view text);

// The record's relevance for the query (higher is better), or a negative
// value when it is not a result (regexGaveUp when the expression's matcher gave
// up on it). expression is null when the query has none.
int32_t scoreRecord(const FileRecord& record, const SearchQuery& query, const CompiledRegex* expression);
// The same for an entry of the store: name is the last part of path.
// folderDistance: see fuzzyScore.
int32_t scoreEntry(std::u16string_view name, std::u16string_view path, bool isDirectory, const SearchQuery& query,
                   const CompiledRegex* expression, uint32_t* folderDistance = nullptr);

// Where a text of a term was first found in the searched text.
struct TermPlacement {
    bool atStart, atEnd, boundaryBefore, boundaryAfter;
};

// Finds the texts of a term (index 0 the whole term, 1 on its words) in one
// searched text, however that text is held.
class TermLocator {
public:
    virtual std::optional<TermPlacement> locate(size_t index, std::u16string_view text) = 0;

protected:
    ~TermLocator() = default;
};

// The part the query's plain path term adds for a path of pathSize units
// whose texts the locator finds, or noMatch.
int32_t pathTermPart(TermLocator& locator, size_t pathSize, const SearchQuery& query);

// scoreEntry with the path term's part already known (noMatch when it failed).
// path may be empty when the query has neither a regular expression nor a
// fuzzy term; pathSize is the path's length either way.
int32_t scoreWithPathPart(std::u16string_view name, std::u16string_view path, size_t pathSize, bool isDirectory,
                          const SearchQuery& query, const CompiledRegex* expression, int32_t pathPart,
                          uint32_t* folderDistance = nullptr);
