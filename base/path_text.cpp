#include "base/path_text.h"

#include <bit>

#include "base/ascii.h"
#include "base/utf_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

std::u16string_view fileNameOf(std::u16string_view path) {
    // Searches call this for every record: eight units a step from the end,
    // where find_last_of with a set costs several times more per unit.
    size_t start = path.size();
#if defined(__SSE2__)
    const __m128i backslash = _mm_set1_epi16(u'\\');
    const __m128i slash = _mm_set1_epi16(u'/');
    while (start >= 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(path.data() + start - 8));
        const auto separators = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(block, backslash), _mm_cmpeq_epi16(block, slash))));
        if (separators != 0) {
            // Two mask bits per unit; the highest belongs to the last separator.
            const auto lastByte = static_cast<size_t>(31 - std::countl_zero(separators));
            return path.substr(start - 8 + lastByte / 2 + 1);
        }
        start -= 8;
    }
#endif
    while (start > 0 && path[start - 1] != u'\\' && path[start - 1] != u'/') --start;
    return path.substr(start);
}

std::u16string extensionOf(std::u16string_view name) {
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
    return asciiLower(name.substr(dot + 1));
}

bool isHoldableName(std::u16string_view name) {
    return name.find_first_of(std::u16string_view(u"\\/\0", 3)) == std::u16string_view::npos && !holdsLoneSurrogate(name);
}
