#include "platform/case_mapping.h"

#include <unicode/uchar.h>

char16_t simpleUpperCase(char16_t unit) {
    if (unit >= 0xD800 && unit <= 0xDFFF) return unit;
    const UChar32 upper = u_toupper(unit);
    // A mapping that leaves the BMP cannot stand for one code unit.
    return upper > 0xFFFF ? unit : static_cast<char16_t>(upper);
}
