/*
 * Checks the category given to an entry: the folder flag decides first, then the extension is
 * looked up in the lists, and what is not listed falls to other.
 */
#include "base/file_categories.h"

#include <gtest/gtest.h>

#include "base/path_text.h"

namespace {

TEST(Categories, ClassifiesByFolderFlagThenExtensionList) {
    // Only the last extension counts, so archive.tar.gz is judged by gz, and photo.JPEG matches
    // because extensionOf lower-cases it.
    const struct {
        bool isDirectory;
        const char16_t* name;
        Category category;
    } cases[] = {
        {true, u"movie.mp4", categoryFolder},  {false, u"archive.tar.gz", categoryCompressed},
        {false, u"notes", categoryOther},      {false, u"photo.JPEG", categoryImage},
        {false, u"clip.mpeg", categoryOther},  {false, u"paper.pdf", categoryOther},
        {false, u"a.webm", categoryVideo},     {false, u"a.wma", categoryAudio},
        {false, u"a.7z", categoryCompressed},  {false, u"a.lnk", categoryExecutable},
        {false, u"a.tiff", categoryImage},     {false, u"a.ps1", categoryExecutable},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classifyExtension(c.isDirectory, extensionOf(c.name)), c.category);
    }
    // The lookup itself is case-sensitive: only lower-cased extensions match.
    EXPECT_EQ(classifyExtension(false, u"JPG"), categoryOther);
}

}  // namespace
