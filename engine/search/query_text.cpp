/*
 * Lower-cases a whole text unit by unit into a new string, and trims query white space by
 * returning a view into the caller's text.
 */
#include "engine/search/query_text.h"

std::u16string asciiLower(std::u16string_view text) {
    std::u16string lowered(text);
    for (char16_t& unit : lowered) unit = asciiLower(unit);
    return lowered;
}

std::u16string_view trimQuerySpace(std::u16string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isQuerySpace(text[begin])) ++begin;
    while (end > begin && isQuerySpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}
