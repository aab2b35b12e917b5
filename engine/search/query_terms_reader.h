// The parser's pieces shared between its core (query_parser.cpp: the
// prefixed text terms and free text) and the readers of the record terms
// (query_terms.cpp: sort:, size:, dm:/dc:, parent:/infolder:/depth:, case:,
// !NOT, a|b OR and quoted phrases).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/search/search_query.h"

// Core.
struct TermValue {
    std::u16string_view text;
    size_t end;  // position just after the term
};
TermValue readTermValue(std::u16string_view query, size_t start);
// Length of the name:/path:/content:/... prefix at i, 0 for none.
size_t prefixLengthAt(std::u16string_view lowered, size_t i);
// A prefixed text term at i, applied; its end. i need not be a term start.
std::optional<size_t> readPrefixedTermAt(std::u16string_view query, std::u16string_view lowered, size_t i,
                                         SearchQuery& parsed);
void setTextTerm(SearchQuery& query, bool path, std::u16string_view value);
std::vector<std::u16string> splitWords(std::u16string_view text);

// Free text as it is read: its characters as typed, and the phrases
// ("annual report") kept whole, each at its place among the characters.
struct FreeText {
    std::u16string rest;
    std::vector<std::pair<size_t, std::u16string>> phrases;
    std::vector<std::u16string> caseWords;  // case: words, as typed

    // The words in order, each phrase one word.
    std::vector<std::u16string> words() const;
};

enum class FreeTextPlace { None, Name, Path };

std::u16string joinWords(const std::vector<std::u16string>& words);

// Reads a record term at i (a term start), applies it; its end, or nothing.
std::optional<size_t> readRecordTerm(std::u16string_view query, std::u16string_view lowered, size_t i,
                                     SearchQuery& parsed, FreeText& free);

// After the text terms are set: case: words, phrase words and a|b choices.
void finishRecordTerms(SearchQuery& parsed, const FreeText& free, FreeTextPlace place,
                       const std::vector<std::u16string>& freeWords);

// An ext: value: "pdf|docx" adds both, as "pdf;docx" does.
void parseExtensionAlternatives(std::u16string_view value, ExtensionSet& set);
