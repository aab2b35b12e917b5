#include "engine/search/name_matching.h"

#include <algorithm>

#include "engine/core/case_compare.h"
#include "engine/index/path_text.h"
#include "engine/search/query_text.h"

size_t findIgnoreCase(std::u16string_view text, std::u16string_view needle) {
    if (needle.empty()) return 0;
    if (needle.size() > text.size()) return std::u16string_view::npos;
    const char16_t* table = upperCaseTable();
    const char16_t first = needle[0];
    const char16_t firstUpper = table[first];
    const size_t last = text.size() - needle.size();
    for (size_t q = 0; q <= last; ++q) {
        const char16_t unit = text[q];
        if (unit != first && table[unit] != firstUpper) continue;
        size_t k = 1;
        while (k < needle.size() && (text[q + k] == needle[k] || table[text[q + k]] == table[needle[k]])) ++k;
        if (k == needle.size()) return q;
    }
    return std::u16string_view::npos;
}

bool wildcardMatch(std::u16string_view text, std::u16string_view pattern) {
    size_t t = 0;
    size_t p = 0;
    size_t star = std::u16string_view::npos;
    size_t mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == u'?') {
            ++t;
            ++p;
        } else if (p < pattern.size() && asciiLower(text[t]) == asciiLower(pattern[p])) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p;
            mark = t;
            ++p;
        } else if (star != std::u16string_view::npos) {
            ++mark;
            t = mark;
            p = star + 1;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

std::vector<std::u16string_view> splitTokens(std::u16string_view text) {
    std::vector<std::u16string_view> tokens;
    forEachToken(text, [&](std::u16string_view token) { tokens.push_back(token); });
    return tokens;
}

namespace {

// Bonuses of one searched text (the name or the path): the whole phrase and
// each of its words.
struct TermWeights {
    int32_t phraseStart, phraseElsewhere, phraseStartAtEnd, phraseElsewhereAtEnd;
    int32_t phraseBoundaryBefore, phraseBoundaryAfter, phraseWhole;
    int32_t wordStart, wordElsewhere, wordStartAtEnd, wordElsewhereAtEnd;
    int32_t wordBoundaryBefore, wordBoundaryAfter;
    int32_t wildcard;
};

constexpr TermWeights nameWeights{1000, 820, 1100, 920, 80, 60, 420, 470, 360, 535, 425, 55, 40, 820};
constexpr TermWeights pathWeights{610, 520, 660, 570, 40, 30, 220, 235, 180, 265, 210, 25, 20, 520};

struct Placement {
    bool atStart, atEnd, boundaryBefore, boundaryAfter;
};

Placement placementOf(std::u16string_view text, size_t q, size_t length) {
    const bool atEnd = q + length == text.size();
    return {q == 0, atEnd, q == 0 || isWordSeparator(text[q - 1]), atEnd || isWordSeparator(text[q + length])};
}

// The part a name or path term adds, or noMatch.
int32_t termScore(std::u16string_view text, std::u16string_view term, bool hasWildcard,
                  const std::vector<std::u16string>& words, const TermWeights& weights) {
    if (hasWildcard) return wildcardMatch(text, term) ? weights.wildcard : noMatch;
    int32_t part = 0;
    const size_t phrase = findIgnoreCase(text, term);
    if (phrase != std::u16string_view::npos) {
        const Placement at = placementOf(text, phrase, term.size());
        if (at.atEnd) part = at.atStart ? weights.phraseStartAtEnd : weights.phraseElsewhereAtEnd;
        else part = at.atStart ? weights.phraseStart : weights.phraseElsewhere;
        if (at.boundaryBefore) part += weights.phraseBoundaryBefore;
        if (at.boundaryAfter) part += weights.phraseBoundaryAfter;
        if (text.size() == term.size()) part += weights.phraseWhole;
    }
    for (const std::u16string& word : words) {
        // A one-word term is its own phrase: its first occurrence is known.
        const size_t q = word.size() == term.size() ? phrase : findIgnoreCase(text, word);
        if (q == std::u16string_view::npos) return noMatch;
        const Placement at = placementOf(text, q, word.size());
        if (at.atEnd) part += at.atStart ? weights.wordStartAtEnd : weights.wordElsewhereAtEnd;
        else part += at.atStart ? weights.wordStart : weights.wordElsewhere;
        if (at.boundaryBefore) part += weights.wordBoundaryBefore;
        if (at.boundaryAfter) part += weights.wordBoundaryAfter;
    }
    if (phrase == std::u16string_view::npos && words.empty()) return noMatch;
    return part < 0 ? noMatch : part;
}

}  // namespace

int32_t scoreRecord(const FileRecord& record, const SearchQuery& query, const CompiledRegex* expression) {
    if (query.pathTerm.empty() && !query.hasName && !query.hasRegex && !query.hasFuzzy) return 0;
    const std::u16string_view path = record.path;
    const std::u16string_view name = fileNameOf(path);
    int32_t score = 0;

    if (query.hasName) {
        const int32_t part = termScore(name, query.nameTerm, query.nameHasWildcard, query.nameWords, nameWeights);
        if (part < 0) return noMatch;
        score += part;
    }
    if (query.hasPath) {
        const int32_t part = termScore(path, query.pathTerm, query.pathHasWildcard, query.pathWords, pathWeights);
        if (part < 0) return noMatch;
        score += part;
    }
    if (!query.hasName && query.hasPath) score += 30;

    int32_t bonus = record.isDirectory ? -15 : 0;
    if (expression != nullptr) {
        switch (regexPlace(path, path.size() - name.size(), *expression)) {
            case RegexPlace::Name: bonus = record.isDirectory ? 465 : 480; break;
            case RegexPlace::Path: bonus = record.isDirectory ? 265 : 280; break;
            case RegexPlace::None: return noMatch;
            case RegexPlace::GaveUp: return regexGaveUp;
        }
    }

    const int32_t fuzzy = fuzzyScore(name, path, query);
    if (fuzzy < 0) return noMatch;

    const auto namePenalty = static_cast<int32_t>(std::min<size_t>(name.size() / 8, 40));
    const auto pathPenalty = static_cast<int32_t>(std::min<size_t>(path.size() / 24, 120));
    return score + fuzzy + bonus - namePenalty - pathPenalty;
}
