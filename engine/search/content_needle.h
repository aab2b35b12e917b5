// A content term turned into the bytes a file must hold for its decoded,
// ASCII-lower-cased text to contain the term. Searching the bytes gives the
// answer of decoding and comparing, without decoding: candidates come from a
// vectorised scan for two rare bytes of the term (byte_scan.h), each is
// confirmed byte by byte (or unit by unit for UTF-16).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/search/byte_scan.h"

// A byte matches a term byte when its fold equals it; the fold maps every
// byte that decodes to one lower-cased character onto one byte.
struct ByteNeedle {
    bool possible = false;  // false: no bytes decode to the term
    std::array<unsigned char, 256> fold{};
    std::vector<unsigned char> pattern;  // folded bytes
    bool probed = false;                 // false: some term byte has too many forms for the probes
    ByteProbe one;
    ByteProbe two;

    // Whether the term lies wholly inside data.
    bool find(const unsigned char* data, size_t n) const;
    // Both needles accept exactly the same byte strings.
    bool sameAs(const ByteNeedle& other) const;
};

// The UTF-8 bytes of term, letters in either case. Only exact for a
// well-formed term without U+FFFD (decoding turns bad bytes into U+FFFD, which
// bytes alone cannot tell): utf8NeedleUsable says so.
ByteNeedle utf8Needle(std::u16string_view term);
bool utf8NeedleUsable(std::u16string_view term);

// The bytes of a one-byte-per-character code page whose characters are table.
ByteNeedle singleByteNeedle(std::u16string_view term, const std::array<char16_t, 256>& table);

// UTF-16 units of either byte order, ASCII letters in either case; matches
// start only at even offsets from the start of the units.
struct UnitNeedle {
    std::u16string term;
    bool bigEndian = false;
    bool possible = false;
    ByteProbe one;
    ByteProbe two;

    // Whether the term lies wholly inside data, in units that begin at an
    // offset whose parity is unitParity.
    bool find(const unsigned char* data, size_t n, size_t unitParity) const;
};

UnitNeedle utf16Needle(std::u16string_view term, bool bigEndian);
