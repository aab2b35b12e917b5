/*
 * Checks both directions between UTF-8 and UTF-16: good text converts exactly, and malformed
 * pieces become U+FFFD without disturbing the text around them.
 */
#include "base/utf_text.h"

#include <gtest/gtest.h>

namespace {

struct Utf8Case {
    const char* name;
    std::string utf8;
    std::u16string wide;
};

// A cut-off but valid start such as E2 82 gives one U+FFFD, while in ED A0 80 the second byte is
// already not allowed, so each of the three bytes gets its own.
TEST(Text, Utf8ToWideReplacesEachBadSequence) {
    const Utf8Case cases[] = {
        {"ascii", "abc", u"abc"},
        {"empty", "", u""},
        {"two bytes", "caf\xC3\xA9", u"caf\u00E9"},
        {"astral pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"lone continuation", "a\x80z", u"a\uFFFDz"},
        {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"truncated at end", "ab\xE2\x82", u"ab\uFFFD"},
        {"truncated before ascii", "\xE2\x82x", u"\uFFFDx"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"invalid lead", "\xFF", u"\uFFFD"},
    };
    for (const Utf8Case& c : cases) EXPECT_EQ(utf8ToWide(c.utf8), c.wide) << c.name;
}

TEST(Text, WideToUtf8ReplacesLoneSurrogates) {
    EXPECT_EQ(wideToUtf8(u"caf\u00E9"), "caf\xC3\xA9");
    EXPECT_EQ(wideToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    const char16_t high[] = {u'a', 0xD800, u'b', 0};
    // The literal is split because \xBDb would be read as one hex escape.
    EXPECT_EQ(wideToUtf8(high), "a\xEF\xBF\xBD" "b");
    const char16_t low[] = {0xDC00, 0};
    EXPECT_EQ(wideToUtf8(low), "\xEF\xBF\xBD");
    const char16_t reversed[] = {0xDC00, 0xD800, 0};
    EXPECT_EQ(wideToUtf8(reversed), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(wideToUtf8(u""), "");
}

}  // namespace
