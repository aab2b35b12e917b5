#include "platform/case_mapping.h"

#include <windows.h>

char16_t simpleUpperCase(char16_t unit) {
    if (unit >= 0xD800 && unit <= 0xDFFF) return unit;
    wchar_t in = static_cast<wchar_t>(unit);
    wchar_t out = in;
    // The invariant locale's upper-casing maps one unit to one unit.
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, &in, 1, &out, 1, nullptr, nullptr, 0) != 1) return unit;
    return static_cast<char16_t>(out);
}
