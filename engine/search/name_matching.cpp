/*
 * Scores records against a parsed query, and finds text and matches wildcards for that. A record
 * comes in through scoreRecord or scoreEntry, which weighs the path term and passes that part to
 * scoreWithPathPart; there the name, regex and fuzzy parts are added and the length penalties
 * taken off. A caller that already has the path part, for example from pathTermPart with its own
 * locator, can enter at scoreWithPathPart. A term that fails makes the whole record noMatch,
 * whatever the others scored.
 */
#include "engine/search/name_matching.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/path_text.h"
#include "base/white_space.h"
#include "platform/case_compare.h"

// Gives the first position, or npos. Units are equal when they are the same or share an upper-case
// table entry, so case folds beyond ASCII here. An empty needle is found at 0, and the length test
// keeps the subtraction for last from wrapping.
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

namespace {

// The wildcard matcher, with or without letter case.
template <bool withCase>
bool matchWildcard(std::u16string_view text, std::u16string_view pattern) {
    // Only ASCII letters fold here, unlike in findIgnoreCase: a non-ASCII letter in a wildcard
    // pattern matches its own case only.
    const auto same = [](char16_t a, char16_t b) { return withCase ? a == b : asciiLower(a) == asciiLower(b); };
    size_t t = 0;
    size_t p = 0;
    size_t star = std::u16string_view::npos;
    size_t mark = 0;
    // A star of the pattern is always a wildcard, also where the text holds
    // one (POSIX names may): tried before the literal comparison.
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            star = p;
            mark = t;
            ++p;
        } else if (p < pattern.size() && (pattern[p] == u'?' || same(text[t], pattern[p]))) {
            ++t;
            ++p;
        } else if (star != std::u16string_view::npos) {
            // Mismatch after a star: the latest star swallows one more unit and the pattern
            // resumes behind it. With text aab and pattern *ab, the second a fails against b, so
            // mark moves to 1 and ab then matches from there. Earlier stars never need another
            // try, as the latest one can take up whatever they would have.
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

}  // namespace

bool wildcardMatch(std::u16string_view text, std::u16string_view pattern) { return matchWildcard<false>(text, pattern); }

bool wildcardMatchWithCase(std::u16string_view text, std::u16string_view pattern) {
    return matchWildcard<true>(text, pattern);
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

// The values are matched to the fields of TermWeights by position, so a field that is moved or
// inserted there needs the same change in both lists.
constexpr TermWeights nameWeights{1000, 820, 1100, 920, 80, 60, 420, 470, 360, 535, 425, 55, 40, 820};
constexpr TermWeights pathWeights{610, 520, 660, 570, 40, 30, 220, 235, 180, 265, 210, 25, 20, 520};

using Placement = TermPlacement;

// The ends of the text count as word boundaries. The tests of q and atEnd come first so that
// neither neighbour is read outside the text.
Placement placementOf(std::u16string_view text, size_t q, size_t length) {
    const bool atEnd = q + length == text.size();
    return {q == 0, atEnd, q == 0 || isWordSeparator(text[q - 1]), atEnd || isWordSeparator(text[q + length])};
}

// The part a term adds, from where its phrase and words are first found in
// a text of textSize units, or noMatch.
int32_t weighTerm(TermLocator& locator, size_t textSize, std::u16string_view term,
                  const std::vector<std::u16string>& words, const TermWeights& weights) {
    // Phrase and words add up. Where text, term and the only word are all "report", nameWeights
    // give 1100 + 80 + 60 + 420 for the phrase and 535 + 55 + 40 for the word, 2290 in all.
    int32_t part = 0;
    const std::optional<Placement> phrase = locator.locate(0, term);
    if (phrase) {
        const Placement& at = *phrase;
        if (at.atEnd) part = at.atStart ? weights.phraseStartAtEnd : weights.phraseElsewhereAtEnd;
        else part = at.atStart ? weights.phraseStart : weights.phraseElsewhere;
        if (at.boundaryBefore) part += weights.phraseBoundaryBefore;
        if (at.boundaryAfter) part += weights.phraseBoundaryAfter;
        if (textSize == term.size()) part += weights.phraseWhole;
    }
    for (size_t i = 0; i < words.size(); ++i) {
        const std::u16string& word = words[i];
        // A one-word term is its own phrase: its first occurrence is known.
        const std::optional<Placement> found = word.size() == term.size() ? phrase : locator.locate(i + 1, word);
        // Every word must occur, in whatever order; a missing phrase only costs its bonus as long
        // as there are words to go by.
        if (!found) return noMatch;
        const Placement& at = *found;
        if (at.atEnd) part += at.atStart ? weights.wordStartAtEnd : weights.wordElsewhereAtEnd;
        else part += at.atStart ? weights.wordStart : weights.wordElsewhere;
        if (at.boundaryBefore) part += weights.wordBoundaryBefore;
        if (at.boundaryAfter) part += weights.wordBoundaryAfter;
    }
    if (!phrase && words.empty()) return noMatch;
    return part < 0 ? noMatch : part;
}

// Searches the text afresh for each needle, so it has no use for the slot number (0 for the
// phrase, i + 1 for word i). It keeps only a view: the text must outlive it.
class WholeTextLocator : public TermLocator {
public:
    explicit WholeTextLocator(std::u16string_view text) : text_(text) {}
    std::optional<TermPlacement> locate(size_t, std::u16string_view needle) override {
        const size_t q = findIgnoreCase(text_, needle);
        if (q == std::u16string_view::npos) return std::nullopt;
        return placementOf(text_, q, needle.size());
    }

private:
    std::u16string_view text_;
};

// The part a name or path term adds, or noMatch.
int32_t termScore(std::u16string_view text, std::u16string_view term, bool hasWildcard,
                  const std::vector<std::u16string>& words, const TermWeights& weights) {
    // A wildcard has to cover the whole text and earns one flat weight; placement and words play
    // no part.
    if (hasWildcard) return wildcardMatch(text, term) ? weights.wildcard : noMatch;
    WholeTextLocator locator(text);
    return weighTerm(locator, text.size(), term, words, weights);
}

}  // namespace

int32_t scoreRecord(const FileRecord& record, const SearchQuery& query, const CompiledRegex* expression) {
    return scoreEntry(fileNameOf(record.path), record.path, record.isDirectory, query, expression);
}

// Weighs the path term as literal text, without looking at pathHasWildcard. The result, noMatch
// included, is what scoreWithPathPart takes as pathPart.
int32_t pathTermPart(TermLocator& locator, size_t pathSize, const SearchQuery& query) {
    return weighTerm(locator, pathSize, query.pathTerm, query.pathWords, pathWeights);
}

int32_t scoreEntry(std::u16string_view name, std::u16string_view path, bool isDirectory, const SearchQuery& query,
                   const CompiledRegex* expression, uint32_t* folderDistance) {
    // Nothing to match by text: the record passes with 0, free of the directory and length
    // deductions.
    if (query.pathTerm.empty() && !query.hasName && !query.hasRegex && !query.hasFuzzy) return 0;
    if (query.hasName && query.hasPath) {
        // The name decides first: most records fail there, before the path is read.
        if (termScore(name, query.nameTerm, query.nameHasWildcard, query.nameWords, nameWeights) < 0) return noMatch;
    }
    const int32_t pathPart =
        query.hasPath ? termScore(path, query.pathTerm, query.pathHasWildcard, query.pathWords, pathWeights) : 0;
    return scoreWithPathPart(name, path, path.size(), isDirectory, query, expression, pathPart, folderDistance);
}

// pathPart counts only when the query has a path term. pathSize feeds the length penalty by
// itself, but an expression needs the real path, ending in name: the name's offset is the
// difference of their sizes.
int32_t scoreWithPathPart(std::u16string_view name, std::u16string_view path, size_t pathSize, bool isDirectory,
                          const SearchQuery& query, const CompiledRegex* expression, int32_t pathPart,
                          uint32_t* folderDistance) {
    int32_t score = 0;

    if (query.hasName) {
        const int32_t part = termScore(name, query.nameTerm, query.nameHasWildcard, query.nameWords, nameWeights);
        if (part < 0) return noMatch;
        score += part;
    }
    if (query.hasPath) {
        if (pathPart < 0) return noMatch;
        score += pathPart;
    }
    if (!query.hasName && query.hasPath) score += 30;

    // A regex match replaces this value instead of adding to it, and its directory figures already
    // hold the same 15 less (465 against 480, 265 against 280).
    int32_t bonus = isDirectory ? -15 : 0;
    if (expression != nullptr) {
        switch (regexPlace(path, path.size() - name.size(), *expression)) {
            case RegexPlace::Name: bonus = isDirectory ? 465 : 480; break;
            case RegexPlace::Path: bonus = isDirectory ? 265 : 280; break;
            case RegexPlace::None: return noMatch;
            // Kept apart from noMatch, so that the caller can tell an unfinished match from a
            // failed one.
            case RegexPlace::GaveUp: return regexGaveUp;
        }
    }

    // Without a fuzzy term this is 0, so only a negative value rejects the record.
    const int32_t fuzzy = fuzzyScore(name, path, query, folderDistance);
    if (fuzzy < 0) return noMatch;

    // Shorter names and paths rank higher among equal matches: a name of 20 units loses 2, a path
    // of 100 loses 4. The caps are reached at 320 and 2880 units.
    const auto namePenalty = static_cast<int32_t>(std::min<size_t>(name.size() / 8, 40));
    const auto pathPenalty = static_cast<int32_t>(std::min<size_t>(pathSize / 24, 120));
    return score + fuzzy + bonus - namePenalty - pathPenalty;
}
