/*
 * Checks that JSON escaping changes only what must be escaped, leaving UTF-8 bytes, the slash and
 * 0x7F as they are.
 */
#include "engine/core/json_escape.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonEscape, EscapesControlsQuoteAndBackslashOnly) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"C:\\a\"b", "C:\\\\a\\\"b"},
        {"a\tb", "a\\tb"},
        {std::string("\x1b", 1), "\\u001b"},
        {std::string("\x01\x1f", 2), "\\u0001\\u001f"},
        {"\b\f\n\r", "\\b\\f\\n\\r"},
        {"caf\xC3\xA9 / \x7F", "caf\xC3\xA9 / \x7F"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(escapeJsonString(c.in), c.out);
    // The explicit length of 3 keeps the zero byte; from the literal alone the string would end
    // after the a.
    EXPECT_EQ(escapeJsonString(std::string("a\0b", 3)), "a\\u0000b");
}

TEST(JsonEscape, QuotesUtf16Values) {
    std::string out;
    appendJsonString(out, u"C:\\\u00E9");
    EXPECT_EQ(out, "\"C:\\\\\xC3\xA9\"");
}

}  // namespace
