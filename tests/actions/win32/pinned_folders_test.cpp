// The Recycle Bin hands the shell a path, so every folder on the way stays
// pinned while it works: none can be renamed (and so none swapped for a
// junction) until the pins go.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <vector>

#include "platform/win32/relative_open.h"
#include "tests/support/temp_tree.h"

namespace {

TEST(PinnedFolders, NoFolderOnTheWayCanBeRenamedWhilePinned) {
    TempTree tree;
    tree.writeFile("outer/inner/a.txt", "a");
    std::vector<FolderHandle> pins;
    std::u16string name;
    ASSERT_TRUE(pinFoldersOf(tree.enginePath("outer/inner/a.txt"), pins, name)) << GetLastError();
    EXPECT_EQ(name, u"a.txt");
    for (const char* folder : {"outer/inner", "outer"}) {
        const std::wstring from = tree.nativePath(folder).wstring();
        const std::wstring to = from + L".moved";
        EXPECT_FALSE(MoveFileW(from.c_str(), to.c_str())) << folder;
    }
    // The item itself stays free to move: the shell moves it.
    const std::wstring file = tree.nativePath("outer/inner/a.txt").wstring();
    EXPECT_TRUE(MoveFileW(file.c_str(), (file + L".moved").c_str())) << GetLastError();
    pins.clear();
    const std::wstring outer = tree.nativePath("outer").wstring();
    EXPECT_TRUE(MoveFileW(outer.c_str(), (outer + L".moved").c_str())) << GetLastError();
}

}  // namespace
