// The parsed form of one query line: which terms it holds and the extension
// filter. Built by parseQuery, read by the matchers and the search.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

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
};
