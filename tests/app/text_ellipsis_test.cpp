#include "app/window/text_ellipsis.h"

#include <gtest/gtest.h>

namespace {

// Ten pixels a unit, so widths read as lengths.
int tenEach(std::u16string_view text) { return static_cast<int>(text.size()) * 10; }

TEST(TextEllipsis, NamesLoseTheirEnd) {
    EXPECT_EQ(endEllipsis(u"report.txt", 100, tenEach), u"report.txt");  // exactly fits
    EXPECT_EQ(endEllipsis(u"report.txt", 99, tenEach), u"report.t\u2026");  // 9 units: 8 and the mark
    EXPECT_EQ(endEllipsis(u"report.txt", 5, tenEach), u"\u2026");
    // A character outside the basic plane is kept whole or left out.
    EXPECT_EQ(endEllipsis(u"ab\U0001F600cd", 40, tenEach), u"ab\u2026");
}

TEST(TextEllipsis, PathsKeepTheDriveAndTheLastFolders) {
    const std::u16string path = u"C:\\Users\\someone\\Documents\\projects\\kestrion\\notes";
    EXPECT_EQ(pathEllipsis(path, 1000, tenEach), path);
    EXPECT_EQ(pathEllipsis(path, 250, tenEach), u"C:\\\u2026\\kestrion\\notes");
    EXPECT_EQ(pathEllipsis(path, 340, tenEach), u"C:\\\u2026\\projects\\kestrion\\notes");
    EXPECT_EQ(pathEllipsis(path, 110, tenEach), u"C:\\\u2026\\notes");
    // Not even the last folder fits: it is cut at its end, the drive stays.
    EXPECT_EQ(pathEllipsis(path, 90, tenEach), u"C:\\\u2026\\not\u2026");
    // A share keeps its server and share name.
    EXPECT_EQ(pathEllipsis(u"\\\\server\\share\\a\\b\\c\\last", 230, tenEach), u"\\\\server\\share\\\u2026\\c\\last");
    // No folders to drop: the end is cut.
    EXPECT_EQ(pathEllipsis(u"C:\\averyveryverylongname", 100, tenEach), u"C:\\averyv\u2026");
}

}  // namespace
