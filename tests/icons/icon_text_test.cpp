/*
 * Checks the text helpers that icon reading builds on: finding a quoted attribute value, reading
 * numbers and colours from the start of a text, and loading a UTF-8 file as UTF-16. Failure is
 * reported in different ways: no value for a missing attribute, the caller's fallback for a number
 * or colour, false from readNumber, and an empty text for a file that is missing.
 */
#include "icons/icon_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "tests/support/temp_tree.h"

TEST(FindAttribute, ReadsValueAndReachesPastTheElement) {
    const std::u16string text = u"<a x=\"1\"/><b rx=\"2\" y=\"\"/><c w=\"open";
    EXPECT_EQ(findAttribute(text, u"x", 0), u"1");
    // From the second element on, x is found inside its rx.
    EXPECT_EQ(findAttribute(text, u"x", 10), u"2");
    EXPECT_EQ(findAttribute(text, u"y", 0), u"");
    EXPECT_FALSE(findAttribute(text, u"z", 0));
    EXPECT_FALSE(findAttribute(text, u"w", 0));  // no closing quote
    EXPECT_FALSE(findAttribute(text, u"X", 0));  // case matters
    EXPECT_FALSE(findAttribute(text, u"x", text.size() - 2));
    // A start beyond the end of the text is allowed and finds nothing.
    EXPECT_FALSE(findAttribute(text, u"x", text.size() + 5));
}

TEST(ParseNumber, ReadsTheLongestPrefixInTheClassicLocale) {
    // A process locale with a decimal comma must not change how icons read.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    struct Case {
        std::u16string text;
        float expected;
    };
    // Reading stops at the first character that cannot continue the number: "7,5" gives 7 and "1e"
    // gives 1, as its exponent has no digits. Hexadecimal is accepted, overflow becomes infinity,
    // and a text without a number gives the fallback of -1.
    const Case cases[] = {
        {u"12", 12},   {u"3.5px", 3.5f}, {u"  -2e1x", -20}, {u"+.5", 0.5f}, {u"1.5.5", 1.5f},
        {u"7,5", 7},   {u"0x10", 16},    {u"abc", -1},      {u"", -1},      {u"-", -1},
        {u". 5", -1},  {u"1e", 1},       {u"1e400", INFINITY},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseNumber(c.text, -1), c.expected) << std::string(c.text.begin(), c.text.end());
    }
    std::setlocale(LC_ALL, previous.c_str());
}

TEST(ReadNumber, MovesPastTheNumberOnlyOnSuccess) {
    const std::u16string text = u" 10-5 x";
    size_t position = 0;
    float value = 0;
    ASSERT_TRUE(readNumber(text, position, value));
    EXPECT_EQ(value, 10);
    // The leading blank and two digits are used up, so the position is 3, at the minus sign, which
    // starts the next number without a separator.
    EXPECT_EQ(position, 3u);
    ASSERT_TRUE(readNumber(text, position, value));
    EXPECT_EQ(value, -5);
    EXPECT_FALSE(readNumber(text, position, value));
    // The failed read leaves the position at the blank before the x instead of skipping it.
    EXPECT_EQ(position, 5u);
}

TEST(ParseColor, AcceptsTheFourHashFormsOnly) {
    constexpr IconColor fallback = iconRgb(1, 2, 3);
    struct Case {
        std::u16string text;
        IconColor expected;
    };
    // Short forms double each digit, so #123 becomes 11, 22, 33. The third row shows the layout of
    // the value: red F3 ends up in the lowest byte and blue FB in the highest.
    const Case cases[] = {
        {u"#123", iconRgb(0x11, 0x22, 0x33)},
        {u"#8F00", iconRgb(0xFF, 0, 0)},  // alpha digit dropped
        {u"#F373FB", 0xFB73F3},
        {u"#80FF0000", iconRgb(0xFF, 0, 0)},
        {u"#ffffffff", iconRgb(0xFF, 0xFF, 0xFF)},
        {u"#12345", fallback},
        {u"#12G", fallback},
        {u"123456", fallback},
        {u"White", fallback},
        {u"", fallback},
        {u"#", fallback},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseColor(c.text, fallback), c.expected) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(ReadUtf8TextFile, DropsByteOrderMarkAndReplacesBadBytes) {
    TempTree tree;
    tree.writeFile("bom.txt", "\xEF\xBB\xBFh\xC3\xA9");
    // The literal is split because the b would otherwise be read as one more digit of the hex
    // escape.
    tree.writeFile("bad.txt", "a\xFF" "b");
    tree.writeFile("only-bom.txt", "\xEF\xBB\xBF");
    tree.writeFile("empty.txt", "");
    EXPECT_EQ(readUtf8TextFile(tree.enginePath("bom.txt")), u"h\u00E9");
    EXPECT_EQ(readUtf8TextFile(tree.enginePath("bad.txt")), u"a\uFFFDb");
    EXPECT_EQ(readUtf8TextFile(tree.enginePath("only-bom.txt")), u"");
    EXPECT_EQ(readUtf8TextFile(tree.enginePath("empty.txt")), u"");
    // A missing file reads just like an empty one, so the caller cannot tell them apart by the
    // result.
    EXPECT_EQ(readUtf8TextFile(tree.enginePath("missing.txt")), u"");
}
