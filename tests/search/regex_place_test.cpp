/*
 * Checks regexPlace, which tells whether an expression matches a file's name, only its whole path,
 * or neither. A plain two-step search serves as the reference, and each pattern is run against
 * each path through both. A separate test covers an expression that gives up on the path, where
 * the two may differ.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/path_text.h"
#include "base/utf_text.h"
#include "engine/search/regex.h"

namespace {

// The rule the shortcuts must keep: the name first, then the whole path.
RegexPlace nameThenPath(std::u16string_view path, const CompiledRegex& expression) {
    if (regexSearch(fileNameOf(path), expression)) return RegexPlace::Name;
    if (regexSearch(path, expression)) return RegexPlace::Path;
    return RegexPlace::None;
}

TEST(RegexPlace, AgreesWithNameThenPath) {
    const std::u16string loneHigh{char16_t(0xD800)};
    const std::u16string kelvin{char16_t(0x212A)};
    const std::u16string paths[] = {
        u"C:\\Users\\alice\\Pictures\\IMG_0042.jpg",
        u"C:\\img_1\\photo.jpg",
        u"C:\\data\\report.pdf",
        u"C:\\data\\",
        u"img_7.jpg",
        u"c:/data/Note.txt",
        u"C:\\x\\" + loneHigh + u"ab",
        u"C:\\" + loneHigh + u"\\ab" + loneHigh,
        u"C:\\x\\" + kelvin + u"ey.txt",
        u"\\\\server\\share\\a",
        u"C:\\[x]\\^a.txt",
    };
    // Anchors and look-behinds depend on where the text starts. For (?<=\\)ab, a name beginning
    // with ab has nothing before it, but in the whole path a backslash precedes it, so the answer
    // is Path.
    const std::u16string_view patterns[] = {
        u"^img_\\d+\\.jpg$", u"img", u"^c:", u"^C:\\\\img", u"\\bnote\\b", u"\\Bote", u"[^a-z]b$",
        u"\\[^", u"^[^x]", u"(?<=\\\\)ab", u"(?<!x)ab", u"\\Aab", u"(*NO_START_OPT)ab", u"^key",
        u"^.b", u"x*", u"^$", u"^", u"\\.pdf$|^c", u"(?:^a|^b)", u"^\\^a", u"^[a-c]", u"\\^a",
        u"(?<name>ab)\\k<name>", u"report(?=\\.pdf)",
    };
    for (const auto pattern : patterns) {
        const CompiledRegexPtr expression = compileRegex(pattern);
        ASSERT_NE(expression, nullptr) << wideToUtf8(pattern);
        for (const auto& path : paths) {
            const size_t nameStart = path.size() - fileNameOf(path).size();
            EXPECT_EQ(regexPlace(path, nameStart, *expression), nameThenPath(path, *expression))
                << wideToUtf8(pattern) << " on " << wideToUtf8(path);
        }
    }
}

TEST(RegexPlace, NameMatchCountsWhenThePathGivesUp) {
    // The long run makes the path hit the match limit before the name is reached.
    const CompiledRegexPtr expression = compileRegex(u"(x+x+)+y");
    ASSERT_NE(expression, nullptr);
    const std::u16string path = u"C:\\" + std::u16string(40, u'x') + u"\\xxy";
    // The path does end in a match, so false here proves that the search gave up. The name starts
    // at 3 + 40 + 1 = 44, the number passed below.
    EXPECT_FALSE(regexSearch(path, *expression));
    EXPECT_EQ(regexPlace(path, path.size() - 3, *expression), RegexPlace::Name);
    EXPECT_EQ(regexPlace(u"C:\\" + std::u16string(40, u'x') + u"\\zz", 44, *expression), RegexPlace::None);
}

}  // namespace
