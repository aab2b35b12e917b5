#include "engine/search/word_tokens.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace {

// Lanes whose unit lies in [low, high].
__m128i unitsWithin(__m128i units, uint16_t low, uint16_t high) {
    const __m128i shifted = _mm_sub_epi16(units, _mm_set1_epi16(static_cast<short>(low)));
    const __m128i above = _mm_subs_epu16(shifted, _mm_set1_epi16(static_cast<short>(high - low)));
    return _mm_cmpeq_epi16(above, _mm_setzero_si128());
}

__m128i unitsEqual(__m128i units, uint16_t unit) {
    return _mm_cmpeq_epi16(units, _mm_set1_epi16(static_cast<short>(unit)));
}

// Bit k set when units[k] (k < 8) belongs to a word.
uint32_t wordUnitBits8(const char16_t* units) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
    const __m128i ascii = unitsWithin(block, 0, 0x7F);
    // The separators and the ASCII white space, as ranges where they adjoin.
    __m128i gap = _mm_or_si128(unitsEqual(block, u' '), unitsWithin(block, 0x09, 0x0D));
    gap = _mm_or_si128(gap, unitsWithin(block, u'(', u')'));
    gap = _mm_or_si128(gap, unitsWithin(block, u'-', u'/'));
    gap = _mm_or_si128(gap, unitsWithin(block, u'[', u']'));
    gap = _mm_or_si128(gap, unitsEqual(block, u'_'));
    gap = _mm_or_si128(gap, unitsEqual(block, u'{'));
    gap = _mm_or_si128(gap, unitsEqual(block, u'}'));
    const __m128i word = _mm_andnot_si128(gap, ascii);
    auto bits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(word, _mm_setzero_si128()))) & 0xFF;
    if (_mm_movemask_epi8(ascii) != 0xFFFF) {
        // Beyond ASCII only white space ends a word.
        for (size_t k = 0; k < 8; ++k) {
            if (units[k] > 0x7F) bits |= static_cast<uint32_t>(!isWhiteSpace(units[k])) << k;
        }
    }
    return bits;
}

}  // namespace
#endif

uint64_t wordUnitBits(const char16_t* units, size_t count) {
    uint64_t bits = 0;
    size_t i = 0;
#if defined(__SSE2__)
    if (count >= 8) {
        for (; i + 8 <= count; i += 8) bits |= static_cast<uint64_t>(wordUnitBits8(units + i)) << i;
        // The last units again in one block that ends with them: no tail loop.
        if (i < count) bits |= static_cast<uint64_t>(wordUnitBits8(units + count - 8)) << (count - 8);
        return bits;
    }
#endif
    for (; i < count; ++i) bits |= static_cast<uint64_t>(isTokenUnit(units[i])) << i;
    return bits;
}

