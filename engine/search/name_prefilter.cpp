#include "engine/search/name_prefilter.h"

#include <algorithm>

#include "platform/case_compare.h"

namespace {

// Each text once: a pattern that repeats a literal run checks it once per record.
void addFolded(std::vector<std::u16string>& texts, std::u16string_view text) {
    if (text.empty()) return;
    std::u16string folded = upperCased(text);
    if (std::find(texts.begin(), texts.end(), folded) == texts.end()) texts.push_back(std::move(folded));
}

}  // namespace

std::vector<std::u16string> requiredNameTexts(const SearchQuery& query) {
    std::vector<std::u16string> texts;
    // a|b: each choice has texts of its own.
    if (!query.hasName || !query.alternatives.empty()) return texts;
    if (query.nameHasWildcard) {
        // Each literal run of the pattern matches units equal after ASCII
        // folding, which the upper-case mapping folds alike.
        std::u16string_view pattern = query.nameTerm;
        size_t from = 0;
        for (size_t i = 0; i <= pattern.size(); ++i) {
            if (i == pattern.size() || pattern[i] == u'*' || pattern[i] == u'?') {
                addFolded(texts, pattern.substr(from, i - from));
                from = i + 1;
            }
        }
        return texts;
    }
    // Every word must occur; a term without words must occur whole.
    if (query.nameWords.empty()) addFolded(texts, query.nameTerm);
    for (const std::u16string& word : query.nameWords) addFolded(texts, word);
    return texts;
}
