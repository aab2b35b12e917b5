// The handle walk that delete, the Recycle Bin and the readers reach items
// through: what it opens, what it refuses and with which code, and that it
// names the same item the readers open. Runs natively and under Wine (the
// links Wine cannot show are tested natively, in posix/).
#include "platform/handle_walk.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf_text.h"
#include "base/win32_errors.h"
#include "platform/file_reader.h"
#include "platform/item_removal.h"
#include "platform/system_errors.h"
#include "tests/support/temp_tree.h"

namespace {

TEST(HandleWalk, OpensFoldersAndRefusesWhatIsNoFolderWithItsCode) {
    TempTree tree;
    tree.writeFile("dir/sub/a.txt", "a");
    const struct {
        const char* relative;
        uint32_t code;  // 0: opens
    } cases[] = {
        {"dir", 0},
        {"dir/sub", 0},
        {"dir/sub/a.txt", win32_error::pathNotFound},
        {"dir/sub/a.txt/deeper", win32_error::pathNotFound},
        {"dir/missing", win32_error::fileNotFound},
        {"dir/missing/deeper", win32_error::fileNotFound},
    };
    FolderHandle folder;
    EXPECT_TRUE(openFolderBeneath(tree.engineRoot(), folder)) << lastSystemError();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        const bool opened = openFolderBeneath(tree.enginePath(c.relative), folder);
        EXPECT_EQ(opened, c.code == 0);
        EXPECT_EQ(folder.isOpen(), opened);
        if (!opened) {
            EXPECT_EQ(lastSystemError(), c.code);
        }
    }
    for (const std::u16string& refused : {tree.enginePath("dir") + u"\\..\\dir", tree.enginePath("dir") + u"\\.",
                                          tree.enginePath("dir") + u"\\\\sub", std::u16string(u"dir\\sub")}) {
        EXPECT_FALSE(openFolderBeneath(refused, folder)) << wideToUtf8(refused);
        EXPECT_EQ(lastSystemError(), win32_error::pathNotFound);
    }
    std::u16string name;
    EXPECT_FALSE(openParentBeneath(u"T:\\", folder, name));
}

TEST(HandleWalk, LooksAtTheItemTheReadersOpen) {
    TempTree tree;
    tree.writeFile("dir/a.txt", "a");
    FolderHandle parent;
    std::u16string name;
    ASSERT_TRUE(openParentBeneath(tree.enginePath("dir/a.txt"), parent, name)) << lastSystemError();
    EXPECT_EQ(name, u"a.txt");
    ItemLook file;
    ASSERT_TRUE(lookAtItem(parent, name, file)) << lastSystemError();
    EXPECT_FALSE(file.isDirectory);
    EXPECT_FALSE(file.isLink);
    FileReader reader;
    ASSERT_TRUE(reader.open(tree.enginePath("dir/a.txt"), ReadPattern::sequential));
    FileIdentity opened;
    ASSERT_TRUE(reader.identity(opened));
    EXPECT_EQ(file.identity, opened);
    ItemLook folder;
    ASSERT_TRUE(openParentBeneath(tree.enginePath("dir"), parent, name));
    ASSERT_TRUE(lookAtItem(parent, name, folder));
    EXPECT_TRUE(folder.isDirectory);
    EXPECT_FALSE(folder.identity == file.identity);
    EXPECT_FALSE(lookAtItem(parent, u"missing", folder));
    EXPECT_EQ(lastSystemError(), win32_error::fileNotFound);
}

TEST(HandleWalk, RemovesOnlyWhatEachStepNames) {
    TempTree tree;
    tree.writeFile("dir/a.txt", "a");
    tree.writeFile("dir/b.txt", "b");
    EXPECT_NE(removeFileOrLink(tree.enginePath("dir"), false), 0u);
    EXPECT_EQ(removeEmptyFolder(tree.enginePath("dir")), win32_error::directoryNotEmpty);
    EXPECT_NE(removeEmptyFolder(tree.enginePath("dir/a.txt")), 0u);
    EXPECT_EQ(removeFileOrLink(tree.enginePath("dir/a.txt"), false), 0u);
    EXPECT_EQ(removeFileOrLink(tree.enginePath("dir/a.txt"), false), win32_error::fileNotFound);
    EXPECT_EQ(removeFileOrLink(tree.enginePath("dir/missing/a.txt"), false), win32_error::fileNotFound);
    ItemLook b;
    FolderHandle parent;
    std::u16string name;
    ASSERT_TRUE(openParentBeneath(tree.enginePath("dir/b.txt"), parent, name));
    ASSERT_TRUE(lookAtItem(parent, name, b));
    // The trash moves only the item that was looked at.
    FileIdentity other = b.identity;
    other.file += 1;
    EXPECT_EQ(moveToRecycleBin(tree.enginePath("dir/b.txt"), other).code, win32_error::cannotResolveName);
    EXPECT_TRUE(std::filesystem::exists(tree.nativePath("dir/b.txt")));
    EXPECT_EQ(removeFileOrLink(tree.enginePath("dir/b.txt"), false), 0u);
    // Where a delete waits for the last handle (no POSIX semantics), the
    // folder goes when this one closes.
    parent.reset();
    EXPECT_EQ(removeEmptyFolder(tree.enginePath("dir")), 0u);
    EXPECT_FALSE(std::filesystem::exists(tree.nativePath("dir")));
}

}  // namespace
