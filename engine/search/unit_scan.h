// Every place a text of UTF-16 units stands in a larger one: eight starts are
// tested at once on the text's first and last units with SSE2 where the
// compiler has it (the plain loop gives the same answers elsewhere), and
// each candidate is confirmed whole.
#pragma once

#include <bit>
#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Calls found(start) for every start of needle in haystack, in ascending
// order; found returns where to go on looking (at least start + 1). needle is
// not empty.
template <typename Found>
void scanUnits(std::u16string_view haystack, std::u16string_view needle, Found&& found) {
    if (needle.empty() || haystack.size() < needle.size()) return;
    const size_t starts = haystack.size() - needle.size() + 1;
    const size_t last = needle.size() - 1;
    const char16_t* data = haystack.data();
    const auto matches = [&](size_t start) {
        return std::u16string_view(data + start, needle.size()) == needle;
    };
    size_t start = 0;
    size_t resume = 0;  // where the caller asked to go on
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi16(static_cast<short>(needle[0]));
    const __m128i final = _mm_set1_epi16(static_cast<short>(needle[last]));
    // Loads stay inside: start + last + 8 <= starts - 1 + last + 1 = size.
    while (start + 8 <= starts) {
        const __m128i atFirst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + start));
        const __m128i atLast = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + start + last));
        // A unit sets two bits of the mask.
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(atFirst, first), _mm_cmpeq_epi16(atLast, final))));
        while (mask != 0) {
            const size_t candidate = start + static_cast<size_t>(std::countr_zero(mask)) / 2;
            mask &= mask - 1;
            mask &= mask - 1;
            if (candidate >= resume && matches(candidate)) resume = found(candidate);
        }
        start = resume > start + 8 ? resume : start + 8;
    }
#endif
    for (; start < starts; ++start) {
        if (start < resume) start = resume;
        if (start >= starts) break;
        if (data[start] == needle[0] && data[start + last] == needle[last] && matches(start)) {
            resume = found(start);
        }
    }
}
