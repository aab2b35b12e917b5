// The one ordinal ignore-case comparison, of the engine and the front end
// alike: each UTF-16 code unit is upper-cased by the platform's simple Unicode
// mapping, then compared.
#pragma once

#include <string>
#include <string_view>

// Table of the simple upper-case mapping of every code unit, built once from
// the platform's mapping.
const char16_t* upperCaseTable();

inline char16_t upperUnit(const char16_t* table, char16_t unit) { return table[unit]; }
inline char16_t upperUnit(char16_t unit) { return upperCaseTable()[unit]; }

// text with every unit upper-cased: texts equal ignoring case fold alike.
std::u16string upperCased(std::u16string_view text);

bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b);
bool startsWithIgnoreCase(std::u16string_view text, std::u16string_view prefix);

// Ordinal order of the upper-cased units; a prefix sorts first. Negative,
// zero or positive as a sorts before, with or after b.
int compareIgnoreCase(std::u16string_view a, std::u16string_view b);
