// The parsed form of one query line: which terms it holds and the extension
// filter. Built by parseQuery, read by the matchers and the search.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/search/query_terms.h"

// How file bytes are decoded for a content term; the codes are part of the
// query language ("content:" ... "utf16becontent:").
enum class ContentEncoding : uint32_t {
    Auto = 1,
    Ansi = 2,
    Utf8 = 3,
    Utf16Le = 4,
    Utf16Be = 5,
};

using ExtensionSet = std::unordered_set<std::u16string>;

struct SearchQuery {
    std::u16string nameTerm;  // asciiLower'd
    bool nameHasWildcard = false;
    std::vector<std::u16string> nameWords;  // empty when nameHasWildcard
    bool hasName = false;

    std::u16string pathTerm;  // asciiLower'd
    bool pathHasWildcard = false;
    std::vector<std::u16string> pathWords;  // empty when pathHasWildcard
    bool hasPath = false;

    std::u16string contentTerm;  // asciiLower'd
    ContentEncoding contentEncoding = ContentEncoding::Auto;
    bool hasContent = false;

    std::u16string regexTerm;  // as typed: \D and \d must keep their meaning
    bool hasRegex = false;

    std::u16string fuzzyTerm;  // asciiLower'd
    bool hasFuzzy = false;
    // Set by parseQuery, unique per parse: the matcher finds its prepared form
    // of the term by this instead of comparing the term (up to 32 KiB) for
    // every record. 0: compare the texts.
    uint64_t fuzzyTermStamp = 0;

    // Extensions without dot, lower-cased, plus possibly folder keywords.
    ExtensionSet extensions;

    // a|b words: the name and path terms once per choice, each a whole query
    // of its own (this one holds the first choice); empty without any.
    std::vector<SearchQuery> alternatives;
    // !terms matched by name or path: a record any of them matches is left out.
    std::vector<SearchQuery> excluded;
    std::vector<DetailTerm> details;
    std::vector<FolderTerm> folderTerms;
    std::vector<CaseText> caseTexts;
    SortOrder sort;
    // The first term whose value could not be read, as the user is told
    // ("Unknown size in size:>abc."); such a query answers nothing.
    std::string error;
};

// Whether the query holds any term beyond name, path, content, regex, fuzzy and ext.
inline bool hasRecordTerms(const SearchQuery& query) {
    return !query.alternatives.empty() || !query.excluded.empty() || !query.details.empty() ||
           !query.folderTerms.empty() || !query.caseTexts.empty() || query.sort.given;
}
