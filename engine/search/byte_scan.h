// Candidate positions of a term in a block of bytes: the starts where two of
// the term's bytes (each in up to two forms, e.g. both letter cases) stand at
// their places. Sixteen starts are tested at once with SSE2 where the
// compiler has it; the plain loop gives the same answers elsewhere. The
// caller confirms each candidate with its exact comparison.
#pragma once

#include <cstddef>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// One byte of the term: its offset in the term and the two byte values that
// may stand there (equal when the byte has one form).
struct ByteProbe {
    size_t offset = 0;
    unsigned char first = 0;
    unsigned char second = 0;
};

inline bool probeHolds(const ByteProbe& probe, unsigned char byte) {
    return byte == probe.first || byte == probe.second;
}

// Calls confirm(start) for every start in [0, n - length] where both probes
// hold, in ascending order, until confirm returns true; returns whether one
// did. length is at least 1 and both probe offsets are below it.
template <typename Confirm>
bool scanCandidates(const unsigned char* data, size_t n, size_t length, const ByteProbe& one, const ByteProbe& two,
                    Confirm&& confirm) {
    if (n < length) return false;
    const size_t starts = n - length + 1;
    size_t start = 0;
#if defined(__SSE2__)
    const __m128i oneFirst = _mm_set1_epi8(static_cast<char>(one.first));
    const __m128i oneSecond = _mm_set1_epi8(static_cast<char>(one.second));
    const __m128i twoFirst = _mm_set1_epi8(static_cast<char>(two.first));
    const __m128i twoSecond = _mm_set1_epi8(static_cast<char>(two.second));
    // Every load stays inside data: start + offset + 16 <= start + length - 1 + 16 <= n
    // holds while start + 16 <= starts.
    for (; start + 16 <= starts; start += 16) {
        const __m128i atOne = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + start + one.offset));
        const __m128i atTwo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + start + two.offset));
        const __m128i hitOne = _mm_or_si128(_mm_cmpeq_epi8(atOne, oneFirst), _mm_cmpeq_epi8(atOne, oneSecond));
        const __m128i hitTwo = _mm_or_si128(_mm_cmpeq_epi8(atTwo, twoFirst), _mm_cmpeq_epi8(atTwo, twoSecond));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(hitOne, hitTwo)));
        while (mask != 0) {
            const unsigned bit = static_cast<unsigned>(std::countr_zero(mask));
            if (confirm(start + bit)) return true;
            mask &= mask - 1;
        }
    }
#endif
    for (; start < starts; ++start) {
        if (probeHolds(one, data[start + one.offset]) && probeHolds(two, data[start + two.offset]) && confirm(start)) {
            return true;
        }
    }
    return false;
}
