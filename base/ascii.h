// ASCII-only case folding. Non-ASCII letters are never folded here: names,
// extensions, drive letters and query words fold A to Z alone, the same on
// every platform and in every locale.
#pragma once

#include <string>
#include <string_view>

constexpr char16_t asciiLower(char16_t unit) {
    return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + (u'a' - u'A')) : unit;
}

constexpr char16_t asciiUpper(char16_t unit) {
    return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - (u'a' - u'A')) : unit;
}

constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
constexpr char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

std::u16string asciiLower(std::u16string_view text);
std::string asciiLower(std::string_view text);
