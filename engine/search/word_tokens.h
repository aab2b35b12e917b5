// The words of a name or path: maximal runs of units that are neither word
// separators nor white space.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/ascii.h"
#include "base/white_space.h"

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

inline bool isTokenUnit(char16_t unit) {
    static constexpr auto ascii = [] {
        std::array<bool, 128> table{};
        for (char16_t c = 0; c < 128; ++c) table[c] = !isWordSeparator(c) && !isWhiteSpace(c);
        return table;
    }();
    return unit < 128 ? ascii[unit] : !isWhiteSpace(unit);
}

// Bit i set when units[i] belongs to a word; count is at most 64.
uint64_t wordUnitBits(const char16_t* units, size_t count);

// Calls visit for every word without building a list. Word boundaries come
// from bit masks of 64 units at a time: the fuzzy matcher splits every path,
// and a test per unit mispredicts at the end of each word.
template <typename Visit>
void forEachToken(std::u16string_view text, Visit&& visit) {
    constexpr size_t none = std::u16string_view::npos;
    const size_t size = text.size();
    size_t start = none;  // of the word running into this block
    for (size_t base = 0; base < size; base += 64) {
        const size_t count = std::min<size_t>(64, size - base);
        const uint64_t inWord = wordUnitBits(text.data() + base, count);
        const uint64_t gaps = ~inWord & (count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1);
        size_t at = 0;
        while (at < count) {
            if (start == none) {
                const uint64_t ahead = inWord >> at;
                if (ahead == 0) break;
                at += static_cast<size_t>(std::countr_zero(ahead));
                start = base + at;
            }
            const uint64_t ahead = gaps >> at;
            if (ahead == 0) break;  // the word goes on into the next block
            at += static_cast<size_t>(std::countr_zero(ahead));
            visit(text.substr(start, base + at - start));
            start = none;
        }
    }
    if (start != none) visit(text.substr(start));
}
