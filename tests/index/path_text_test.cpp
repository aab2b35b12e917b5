#include "engine/index/path_text.h"

#include <gtest/gtest.h>

#include "engine/index/file_time.h"

namespace {

TEST(PathText, FileNameOf) {
    EXPECT_EQ(fileNameOf(u"C:\\dir\\name.txt"), u"name.txt");
    EXPECT_EQ(fileNameOf(u"C:/dir/name"), u"name");
    EXPECT_EQ(fileNameOf(u"plain"), u"plain");
    EXPECT_EQ(fileNameOf(u"C:\\"), u"");
}

TEST(PathText, ExtensionOf) {
    const struct {
        const char16_t* name;
        const char16_t* extension;
    } cases[] = {
        {u"Report.PDF", u"pdf"},   {u"archive.tar.gz", u"gz"}, {u".profile", u""}, {u"name.", u""},
        {u"notes", u""},           {u"photos.2020", u"2020"},  {u"\u00C9T\u00C9.\u00C9XT", u"\u00C9xt"},
    };
    for (const auto& c : cases) EXPECT_EQ(extensionOf(c.name), c.extension);
}

TEST(FileTime, TicksBefore1970AreZero) {
    EXPECT_EQ(unixFromFileTime(0), 0);
    EXPECT_EQ(unixFromFileTime(116444736000000000ULL - 1), 0);
    EXPECT_EQ(unixFromFileTime(116444736000000000ULL), 0);
    EXPECT_EQ(unixFromFileTime(116444736000000000ULL + 10000000ULL * 86400 + 9999999), 86400);
}

}  // namespace
