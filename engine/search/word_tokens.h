// The words of a name or path: maximal runs of units that are neither word
// separators nor white space.
#pragma once

#include <array>
#include <string_view>

#include "engine/search/query_text.h"

// space ( ) - . / [ \ ] _ { }: word boundaries for the score bonuses. Other
// white space (tab and so on) is not a separator.
constexpr bool isWordSeparator(char16_t unit) {
    switch (unit) {
        case u' ': case u'(': case u')': case u'-': case u'.': case u'/':
        case u'[': case u'\\': case u']': case u'_': case u'{': case u'}':
            return true;
        default:
            return false;
    }
}

// A table for ASCII: the fuzzy matcher asks for every unit of every path.
inline bool isTokenUnit(char16_t unit) {
    static constexpr std::array<bool, 128> ascii = [] {
        std::array<bool, 128> table{};
        for (char16_t c = 0; c < 128; ++c) table[c] = !isWordSeparator(c) && !isQuerySpace(c);
        return table;
    }();
    return unit < 128 ? ascii[unit] : !isQuerySpace(unit);
}

// Calls visit for every word without building a list.
template <typename Visit>
void forEachToken(std::u16string_view text, Visit&& visit) {
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        while (i < size && !isTokenUnit(text[i])) ++i;
        const size_t start = i;
        while (i < size && isTokenUnit(text[i])) ++i;
        if (i > start) visit(text.substr(start, i - start));
    }
}
