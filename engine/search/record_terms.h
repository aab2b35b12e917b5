// Applying the record terms to one record: sizes and times (size:, dm:,
// dc:), its folder (parent:, infolder:, depth:), case: texts, and the a|b
// choices and !terms of the text terms.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/index/installed_index.h"
#include "engine/search/regex.h"
#include "engine/search/search_query.h"

// Whether the record's size and times pass every size and date term. Size
// terms admit files alone: a folder holds no size of its own.
bool detailsPass(const std::vector<DetailTerm>& terms, bool isDirectory, uint64_t size, int64_t createdUnix,
                 int64_t modifiedUnix);

// Whether a search needs the records' sizes and times for the query's terms.
bool termsNeedDetails(const SearchQuery& query);

// The folder terms, decided once per folder of the store before a scan.
class FolderVerdicts {
public:
    FolderVerdicts(const InstalledIndex& index, const std::vector<FolderTerm>& terms);
    // Whether the entry at position passes every folder term.
    bool admits(size_t position) const;

private:
    const InstalledIndex& index_;
    const std::vector<FolderTerm>& terms_;
    std::vector<uint8_t> passes_;  // by node: every parent:/infolder: term holds
    std::vector<uint32_t> depth_;  // by node: folders from the top down to it
    bool anyDepth_ = false;
};

// Whether the name (or the path) holds one of each case text exactly.
bool caseTextsPass(const std::vector<CaseText>& texts, std::u16string_view name, std::u16string_view path);

// Whether applying the query's text terms reads the whole path (path, regex
// and fuzzy terms, of any choice), not only its length.
bool textTermsReadPath(const SearchQuery& query);
// Whether the case: texts and !terms read the whole path.
bool recordTermsReadPath(const SearchQuery& query);

// A query's score for an entry over its a|b choices: the best of them
// (regexGaveUp when the matcher gave up on any); the query's own without any.
// path may be empty where textTermsReadPath is false; pathSize is its length.
int32_t bestAlternativeScore(std::u16string_view name, std::u16string_view path, size_t pathSize, bool isDirectory,
                             const SearchQuery& query, const CompiledRegex* expression);

// Whether an excluded query matches the entry (its text terms, extensions
// and case texts); regexGaveUp as with scoring.
enum class Exclusion { Kept, LeftOut, GaveUp };
Exclusion excludedBy(const std::vector<SearchQuery>& excluded, const std::vector<CompiledRegexPtr>& expressions,
                     std::u16string_view name, std::u16string_view path, size_t pathSize, bool isDirectory,
                     std::u16string_view extension);
