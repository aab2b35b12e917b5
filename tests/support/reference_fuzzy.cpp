/*
 * Scores a record by the smallest edit distance between the search term and its name, its name's
 * words, its path's words and, for terms with a slash, the whole path. The distance function stops
 * early once the limit is passed and reports limit + 1, which the scoring treats as no match.
 */
#include "tests/support/reference_fuzzy.h"

#include <algorithm>
#include <vector>

#include "base/ascii.h"
#include "base/white_space.h"
#include "engine/search/word_tokens.h"

namespace {

// The tokens are views into text, which must outlive them; runs of separators yield no empty
// tokens.
std::vector<std::u16string_view> referenceTokens(std::u16string_view text) {
    std::vector<std::u16string_view> tokens;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (isWordSeparator(text[i]) || isWhiteSpace(text[i]))) ++i;
        const size_t start = i;
        while (i < text.size() && !isWordSeparator(text[i]) && !isWhiteSpace(text[i])) ++i;
        if (i > start) tokens.push_back(text.substr(start, i - start));
    }
    return tokens;
}

}  // namespace

uint32_t referenceEditDistance(std::u16string_view a, std::u16string_view b, uint32_t limit) {
    if (a.size() == b.size() &&
        std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return asciiLower(x) == asciiLower(y); })) {
        return 0;
    }
    if (a.empty()) return b.size() <= limit ? static_cast<uint32_t>(b.size()) : limit + 1;
    if (b.empty()) return a.size() <= limit ? static_cast<uint32_t>(a.size()) : limit + 1;
    const size_t difference = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    // Each missing character costs at least one edit, so the length difference alone can rule a
    // pair out.
    if (difference > limit) return limit + 1;
    std::vector<uint32_t> previous(b.size() + 1);
    std::vector<uint32_t> current(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) previous[j] = static_cast<uint32_t>(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = static_cast<uint32_t>(i);
        uint32_t smallest = current[0];
        for (size_t j = 1; j <= b.size(); ++j) {
            const uint32_t substitution = previous[j - 1] + (asciiLower(a[i - 1]) == asciiLower(b[j - 1]) ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
            smallest = std::min(smallest, current[j]);
        }
        // The smallest value of a row cannot drop in later rows, so the final distance would be
        // above the limit too.
        if (smallest > limit) return limit + 1;
        previous.swap(current);
    }
    // The last swap left the finished row in previous.
    return previous[b.size()];
}

int32_t referenceFuzzyScore(std::u16string_view name, std::u16string_view path, const SearchQuery& query) {
    if (!query.hasFuzzy) return 0;
    const std::u16string n = asciiLower(name);
    const std::u16string w = asciiLower(path);
    const std::u16string_view t = query.fuzzyTerm;
    const size_t length = t.size();
    // Longer terms may contain more typos: 4 characters allow 1 edit, 5 allow 2, 9 allow 3 and 15
    // allow 4.
    const uint32_t limit = length <= 4 ? 1 : length <= 8 ? 2 : length <= 14 ? 3 : 4;
    uint32_t best = limit + 1;
    bool inName = false;
    auto consider = [&](std::u16string_view candidate, bool fromName) {
        const uint32_t distance = referenceEditDistance(candidate, t, limit);
        // Strictly less, so on a tie the earlier candidate stays; names are tried before paths and
        // keep their bonus.
        if (distance < best) {
            best = distance;
            inName = fromName;
        }
    };
    if (!n.empty()) consider(n, true);
    for (const std::u16string_view token : referenceTokens(n)) consider(token, true);
    for (const std::u16string_view token : referenceTokens(w)) consider(token, false);
    if (t.find_first_of(u"\\/") != std::u16string_view::npos && !w.empty()) consider(w, false);
    if (best > limit) return -1;
    // An exact hit in the name gives 420 + 140 = 560, one edit in the name 450, one edit in the
    // path 310.
    return 420 - 110 * static_cast<int32_t>(best) + (inName ? 140 : 0);
}
