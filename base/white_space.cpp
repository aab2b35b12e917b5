/*
 * The result is a view into the caller's text, empty when all of it is white space.
 */
#include "base/white_space.h"

std::u16string_view trimWhiteSpace(std::u16string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isWhiteSpace(text[begin])) ++begin;
    while (end > begin && isWhiteSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}
