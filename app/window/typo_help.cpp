/*
 * Builds the fuzzy form of a plain one-word query, or an empty string when the query is anything
 * else.
 */
#include "app/window/typo_help.h"

#include "base/white_space.h"

namespace {

constexpr size_t shortestGuessed = 3;  // shorter words are close to too much

std::u16string_view trimmed(std::u16string_view text) {
    while (!text.empty() && isWhiteSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isWhiteSpace(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::u16string typoRetryQuery(std::u16string_view query) {
    const std::u16string_view word = trimmed(query);
    if (word.size() < shortestGuessed) return {};
    // The outer blanks are gone by now, so white space found here separates two words.
    for (char16_t unit : word) {
        if (isWhiteSpace(unit) || unit == u':' || unit == u'*' || unit == u'?' || unit == u'"') return {};
    }
    return u"fuzzy:" + std::u16string(word);
}
