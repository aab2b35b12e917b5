/*
 * Each overload folds its own copy through the header's one-character versions, so the length
 * never changes.
 */
#include "base/ascii.h"

std::u16string asciiLower(std::u16string_view text) {
    std::u16string lowered(text);
    for (char16_t& unit : lowered) unit = asciiLower(unit);
    return lowered;
}

std::string asciiLower(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) c = asciiLower(c);
    return lowered;
}
