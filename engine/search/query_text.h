// Text rules shared by the query language and the matchers: white space and
// ASCII-only lower-casing (non-ASCII letters are never folded here).
#pragma once

#include <string>
#include <string_view>

constexpr char16_t asciiLower(char16_t unit) {
    return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + (u'a' - u'A')) : unit;
}

std::u16string asciiLower(std::u16string_view text);

// One definition of white space on both builds (the C libraries' wide
// classifications differ): the Unicode White_Space code units, which include
// space, tab, line feed, vertical tab, form feed and carriage return.
constexpr bool isQuerySpace(char16_t unit) {
    if (unit <= 0x20) return unit == 0x20 || (unit >= 0x09 && unit <= 0x0D);
    if (unit < 0x85) return false;
    return unit == 0x85 || unit == 0xA0 || unit == 0x1680 || (unit >= 0x2000 && unit <= 0x200A) ||
           unit == 0x2028 || unit == 0x2029 || unit == 0x202F || unit == 0x205F || unit == 0x3000;
}

// text without white space at both ends.
std::u16string_view trimQuerySpace(std::u16string_view text);
