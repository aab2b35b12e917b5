// One definition of white space for every layer (the C libraries' wide
// classifications differ between builds and follow the locale): the Unicode
// White_Space code units, which include space, tab, line feed, vertical tab,
// form feed and carriage return.
#pragma once

#include <string_view>

constexpr bool isWhiteSpace(char16_t unit) {
    if (unit <= 0x20) return unit == 0x20 || (unit >= 0x09 && unit <= 0x0D);
    if (unit < 0x85) return false;
    return unit == 0x85 || unit == 0xA0 || unit == 0x1680 || (unit >= 0x2000 && unit <= 0x200A) ||
           unit == 0x2028 || unit == 0x2029 || unit == 0x202F || unit == 0x205F || unit == 0x3000;
}

// text without white space at both ends.
std::u16string_view trimWhiteSpace(std::u16string_view text);
