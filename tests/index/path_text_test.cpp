/*
 * Checks how file names and lower-cased extensions are cut out of UTF-16 paths, and how Windows
 * file times become Unix seconds.
 */
#include "base/path_text.h"

#include <gtest/gtest.h>

#include "engine/index/file_time.h"

namespace {

TEST(PathText, FileNameOf) {
    EXPECT_EQ(fileNameOf(u"C:\\dir\\name.txt"), u"name.txt");
    EXPECT_EQ(fileNameOf(u"C:/dir/name"), u"name");
    EXPECT_EQ(fileNameOf(u"plain"), u"plain");
    EXPECT_EQ(fileNameOf(u"C:\\"), u"");
}

TEST(PathText, FileNameOfFindsTheLastSeparatorAnywhere) {
    // Every length and separator position across the eight-unit steps; units
    // that share a byte with a separator are not separators.
    for (size_t length = 1; length <= 34; ++length) {
        for (size_t at = 0; at < length; ++at) {
            std::u16string path(length, char16_t(0x5C5C));
            // A decoy at the front: for length 10 and at 3, stopping here would give 9 units
            // instead of 6. At 0 the next line overwrites it.
            path[0] = u'/';
            path[at] = at % 2 == 0 ? u'\\' : u'/';
            EXPECT_EQ(fileNameOf(path).size(), length - at - 1) << length << " " << at;
        }
        EXPECT_EQ(fileNameOf(std::u16string(length, u'a')).size(), length);
    }
}

TEST(PathText, ExtensionOf) {
    const struct {
        const char16_t* name;
        const char16_t* extension;
    } cases[] = {
        {u"Report.PDF", u"pdf"},   {u"archive.tar.gz", u"gz"}, {u".profile", u""}, {u"name.", u""},
        {u"notes", u""},           {u"photos.2020", u"2020"},  {u"\u00C9T\u00C9.\u00C9XT", u"\u00C9xt"},
    };
    // Only ASCII letters are lowered: ÉXT gives Éxt, with its É kept.
    for (const auto& c : cases) EXPECT_EQ(extensionOf(c.name), c.extension);
}

TEST(FileTime, TicksBefore1970AreZero) {
    EXPECT_EQ(unixFromFileTime(0), 0);
    EXPECT_EQ(unixFromFileTime(116444736000000000ULL - 1), 0);
    EXPECT_EQ(unixFromFileTime(116444736000000000ULL), 0);
    // One day plus one tick less than a second: the fraction is cut off, not rounded up to 86401.
    EXPECT_EQ(unixFromFileTime(116444736000000000ULL + 10000000ULL * 86400 + 9999999), 86400);
}

}  // namespace
