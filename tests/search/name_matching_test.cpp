/*
 * Checks scoring, wildcard matching, caseless search, token splitting and regular expressions
 * against literal results. For the ranking tests, score() parses a typed query, compiles its
 * expression if it has one, and passes both with a single record to scoreRecord(), so a change in
 * the parser can move these numbers too. The remaining tests call the matching functions directly
 * with UTF-16 text. No index is installed and the tests share no state, so they can run in any
 * order.
 */
#include "engine/search/name_matching.h"

#include <gtest/gtest.h>

#include "base/utf_text.h"
#include "engine/search/query_parser.h"

namespace {

// Only the path and the folder flag of the record are filled in; its other fields keep their
// defaults. The compiled expression lives in a local because scoreRecord() takes a plain pointer,
// which stays null for a query without a regex term. A pattern that does not compile would pass
// the same null.
int32_t score(const char* query, const char* path, bool isDirectory = false) {
    const SearchQuery parsed = parseQuery(utf8ToWide(query));
    CompiledRegexPtr expression;
    if (parsed.hasRegex) expression = compileRegex(parsed.regexTerm);
    FileRecord record;
    record.path = utf8ToWide(path);
    record.isDirectory = isDirectory;
    return scoreRecord(record, parsed, expression.get());
}

struct ScoreCase {
    const char* query;
    const char* path;
    bool isDirectory;
    // Zero is still a result, so only values below it mean a rejected record.
    int32_t expected;  // negative: not a result
};

// The figures include small deductions for length. For fuzzy:reprot the name's word scores 340,
// the 11-unit name costs 11 / 8 = 1 and the 16-unit path costs 16 / 24 = 0, which leaves 339.
TEST(ScoreRecord, RanksToTheUnit) {
    const ScoreCase cases[] = {
        {"report", "C:\\docs\\report", false, 2290},
        {"report", "C:\\docs\\report.pdf", false, 1704},
        {"report", "C:\\docs\\my report notes.pdf", false, 1412},
        {"report", "C:\\docs\\myreport.pdf", false, 1279},
        {"report", "C:\\docs\\report.pdf", true, 1689},  // folders lose 15 without an expression
        {"annual report", "C:\\docs\\report_annual_2024.xlsx", false, 1017},
        {"annual report", "C:\\docs\\annual_2024.xlsx", false, -1},  // every word is required
        {"*.txt", "C:\\docs\\notes.txt", false, 819},
        {"*.txt", "C:\\docs\\notes.txt.bak", false, -1},
        {"fuzzy:reprot", "C:\\x\\report.docx", false, 339},
        {"regex:x\\\\rep", "C:\\x\\report.docx", true, 264},
        {"regex:^img_\\d+$", "C:\\photos\\IMG_0042", false, 479},
        {"regex:^img_\\d+$", "C:\\photos\\IMG_0042.jpg", false, -1},
        {"users\\bob", "C:\\Users\\bob\\docs\\budget.xlsx", false, 843},
        {"name:budget c:\\users", "C:\\Users\\bob\\docs\\budget.xlsx", false, 2663},
        {"name:budget c:\\users", "D:\\Users\\bob\\docs\\budget.xlsx", false, -1},
        {"Ä", "C:\\äpfel.txt", false, 1604},  // non-ASCII letters match across case here
        {"Ä*", "C:\\äpfel.txt", false, -1},   // but not in a wildcard
        {"report", "C:\\", true, -1},         // a drive root has an empty name
        {"*", "C:\\", true, 805},
        {"ext:pdf content:x", "C:\\a.pdf", true, 0},  // nothing to rank
    };
    for (const auto& c : cases) {
        // Rejections may carry different negative scores, so they are all raised to -1 before the
        // comparison; scores from 0 up pass through unchanged.
        EXPECT_EQ(std::max(score(c.query, c.path, c.isDirectory), -1), c.expected)
            << c.query << " on " << c.path;
    }
}

TEST(ScoreRecord, FuzzyDistanceDecidesAndTheWorstFindsReject) {
    // 15 units, so up to 4 edits are allowed; only path tokens come close.
    EXPECT_EQ(score("fuzzy:abcdefghijklmno", "C:\\abcdefghijklxyz\\n.txt"), 89);  // distance 3: 90 - 1
    // Only the sign is checked, because a negative total is a rejection whatever its size.
    EXPECT_LT(score("fuzzy:abcdefghijklmno", "C:\\abcdefghijkwxyz\\n.txt"), 0);  // distance 4 in the path: -20
    // The 120 for the name loses 19 / 8 = 2 for the name's length and 24 / 24 = 1 for the path's,
    // giving 117.
    EXPECT_EQ(score("fuzzy:abcdefghijklmno", "C:\\p\\abcdefghijkwxyz.txt"), 117);  // distance 4 in the name
    EXPECT_EQ(score("fuzzy:c:\\x\\report", "C:\\x\\report"), 420);  // a term with a separator compares the whole path
    EXPECT_LT(score("fuzzy:zzzz", "C:\\x\\report.docx"), 0);
}

// A pattern without a star at an end is anchored there, so *b does not match abc. The mississippi
// case needs a retry: "si" at unit 3 is followed by s, and the match for sip starts only at unit
// 6.
TEST(NameMatching, WildcardMatchCoversTheWholeText) {
    struct Case {
        std::u16string_view text, pattern;
        bool matches;
    } const cases[] = {
        {u"notes.txt", u"*.txt", true},  {u"notes.txt.bak", u"*.txt", false}, {u"abc", u"a?c", true},
        {u"ABC", u"a?c", true},          {u"abbc", u"a?c", false},            {u"foo.txt", u"foo*", true},
        {u"", u"*", true},               {u"", u"", true},                    {u"a", u"", false},
        {u"äpfel", u"Ä*", false},        {u"aXbXc", u"*x*x*", true},          {u"abc", u"*b", false},
        {u"mississippi", u"*sip*", true}, {u"ab", u"a**b", true},
        // POSIX names may hold the pattern's own characters: a star stays a wildcard.
        {u"a*b", u"a*", true},           {u"*b", u"*", true},                 {u"a?", u"a?", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wildcardMatch(c.text, c.pattern), c.matches)
            << wideToUtf8(c.text) << " ~ " << wideToUtf8(c.pattern);
    }
}

// Unlike the wildcard match, this search pairs Ä with ä. The last case guards the restart after a
// partial match: in aab the first a fails on its second unit, and the search must go on at unit 1
// rather than skip past it.
TEST(NameMatching, FindIgnoreCaseUsesTheSimpleUpperCaseMapping) {
    EXPECT_EQ(findIgnoreCase(u"Äpfel", u"ä"), 0u);
    EXPECT_EQ(findIgnoreCase(u"ΣΟΦΙΑ.txt", u"σοφ"), 0u);
    EXPECT_EQ(findIgnoreCase(u"xxABx", u"ab"), 2u);
    EXPECT_EQ(findIgnoreCase(u"abc", u""), 0u);
    EXPECT_EQ(findIgnoreCase(u"ab", u"abc"), std::u16string_view::npos);
    EXPECT_EQ(findIgnoreCase(u"aab", u"ab"), 1u);
}

// Runs of separators give no empty tokens, and the colon is not a separator, so the drive stays
// "C:".
TEST(NameMatching, TokensSplitAtSeparatorsAndWhiteSpace) {
    const auto tokens = splitTokens(u"C:\\my report-notes (v2)\t{x}.pdf");
    const std::vector<std::u16string_view> expected{u"C:", u"my", u"report", u"notes", u"v2", u"x", u"pdf"};
    EXPECT_EQ(tokens, expected);
    EXPECT_TRUE(splitTokens(u"._- ").empty());

    // Words are found 64 units at a time: words on both sides of each block
    // end, and white space beyond ASCII.
    std::vector<std::u16string> words;
    std::u16string text = u"\u3000";
    const char16_t* gaps[] = {u" ", u"\\", u"\u00A0", u"_.", u"\t", u"}{", u"\u2028"};
    size_t g = 0;
    // With the leading space the first word starts at unit 1. The 62-unit word then covers units
    // 31 to 92 and crosses the mark at 64, while the 130-unit word covers 290 to 419 and crosses
    // both 320 and 384. Each length gives its word a different letter, so a swapped or merged word
    // shows up in the comparison.
    for (const size_t length : {1, 7, 8, 9, 62, 63, 64, 65, 130, 3, 56}) {
        words.push_back(std::u16string(length, static_cast<char16_t>(u'a' + length % 26)));
        text += words.back() + gaps[g++ % std::size(gaps)];
    }
    text += u"\u00E4";  // a last word right at the end
    words.push_back(u"\u00E4");
    const auto found = splitTokens(text);
    // The tokens are views, so they are copied into strings to compare with the owned words.
    EXPECT_EQ(std::vector<std::u16string>(found.begin(), found.end()), words);
}

// A bad pattern is reported by a null result, here for an open group, a reversed range and
// reversed repeat counts.
TEST(Regex, InvalidPatternsDoNotCompile) {
    EXPECT_EQ(compileRegex(u"(abc"), nullptr);
    EXPECT_EQ(compileRegex(u"[z-a]"), nullptr);
    EXPECT_EQ(compileRegex(u"a{2,1}"), nullptr);
    EXPECT_NE(compileRegex(u"^img_\\d+$"), nullptr);
}

// The search ignores case and may match anywhere unless the pattern is anchored. As in ECMAScript,
// [] matches no character and [^] matches any.
TEST(Regex, MatchesTheEcmaScriptSyntaxUsersType) {
    struct Case {
        std::u16string_view pattern, text;
        bool matches;
    } const cases[] = {
        {u"^img_\\d+$", u"IMG_0042", true},
        {u"^img_\\d+$", u"IMG_00x2", false},
        {u"\\D", u"123", false},
        {u"^\\w+\\.txt$", u"notes_2.TXT", true},
        {u"\\bnote\\b", u"my note.txt", true},
        {u"\\bnote\\b", u"notebook", false},
        {u"^[^.]+$", u"README", true},
        {u"^[^.]+$", u"a.txt", false},
        {u"\\.(jpe?g|png)$", u"x.JPEG", true},
        {u"\\.(jpe?g|png)$", u"x.gif", false},
        {u"^a.*?b", u"aXbYb", true},
        {u"report(?=\\.pdf)", u"report.pdf", true},
        {u"report(?=\\.pdf)", u"report.doc", false},
        {u"report(?!\\.pdf)", u"report.doc", true},
        {u"\\u0041bc", u"xabc", true},
        {u"^ä", u"Äpfel", true},
        {u"^a[]", u"ab", false},
        {u"^a[^]b", u"axb", true},
        {u"(a+)+$", u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", false},  // gives up at the match limit
    };
    for (const auto& c : cases) {
        const CompiledRegexPtr expression = compileRegex(c.pattern);
        // A null expression must end the test here, since the next line dereferences it.
        ASSERT_NE(expression, nullptr) << wideToUtf8(c.pattern);
        EXPECT_EQ(regexSearch(c.text, *expression), c.matches) << wideToUtf8(c.pattern) << " on " << wideToUtf8(c.text);
    }
}

// The pattern allows exactly one character between a and b, so a lone high or low surrogate has to
// count as one, and the two units of a pair together as one.
TEST(Regex, LoneSurrogatesInRecordTextsAreOneUnitEach) {
    const CompiledRegexPtr expression = compileRegex(u"^a.b$");
    ASSERT_NE(expression, nullptr);
    const std::u16string names[] = {{u'a', char16_t(0xD800), u'b'}, {u'a', char16_t(0xDC00), u'b'}};
    for (const auto& name : names) EXPECT_TRUE(regexSearch(name, *expression));
    // A well-formed pair stays one character.
    EXPECT_TRUE(regexSearch(std::u16string{u'a', char16_t(0xD83D), char16_t(0xDE00), u'b'}, *expression));
}

}  // namespace
