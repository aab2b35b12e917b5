// The Recycle Bin on POSIX is the freedesktop Trash, done relative to folder
// handles: the item goes to the trash of its own file system with an info
// file naming where it was and when, a second item of the same name gets a
// name of its own, and an item on another file system than the home trash
// goes to that file system's top folder .Trash-UID.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "include/kestrion.h"
#include "tests/support/cache_folder.h"
#include "tests/support/private_trash.h"
#include "tests/support/temp_tree.h"

namespace fs = std::filesystem;

namespace {

const auto* const trashEnvironment = ::testing::AddGlobalTestEnvironment(new PrivateTrash);

std::string readAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The info file the freedesktop rules ask for, with the path escaped and a
// local date and time of the form 2024-08-31T22:32:08.
void expectInfo(const fs::path& info, const std::string& escapedPath) {
    const std::string text = readAll(info);
    const std::string head = "[Trash Info]\nPath=" + escapedPath + "\nDeletionDate=";
    ASSERT_EQ(text.substr(0, head.size()), head) << text;
    const std::string date = text.substr(head.size());
    const std::string shape = "dddd-dd-ddTdd:dd:dd\n";
    ASSERT_EQ(date.size(), shape.size()) << text;
    for (size_t i = 0; i < shape.size(); ++i) {
        EXPECT_TRUE(shape[i] == 'd' ? date[i] >= '0' && date[i] <= '9' : date[i] == shape[i]) << text;
    }
}

TEST(TrashRules, TheHomeTrashGetsTheItemAndItsInfoAndNamesNeverCollide) {
    TempTree tree;
    tree.writeFile("one/a b%.txt", "first");
    tree.writeFile("two/a b%.txt", "second");
    tree.writeFile("folder/inside.txt", "in");
    const fs::path files = PrivateTrash::trashFiles();
    const fs::path info = files.parent_path() / "info";
    fs::remove_all(files.parent_path());
    ASSERT_TRUE(zent_delete_path("T:\\one\\a b%.txt", true)) << zent_last_error();
    ASSERT_TRUE(zent_delete_path("T:\\two\\a b%.txt", true)) << zent_last_error();
    ASSERT_TRUE(zent_delete_path("T:\\folder", true)) << zent_last_error();
    EXPECT_EQ(readAll(files / "a b%.txt"), "first");
    EXPECT_EQ(readAll(files / "a b%.txt.2"), "second");
    EXPECT_EQ(readAll(files / "folder" / "inside.txt"), "in");
    const std::string root = tree.nativePath().string();
    expectInfo(info / "a b%.txt.trashinfo", root + "/one/a%20b%25.txt");
    expectInfo(info / "a b%.txt.2.trashinfo", root + "/two/a%20b%25.txt");
    expectInfo(info / "folder.trashinfo", root + "/folder");
    EXPECT_FALSE(fs::exists(tree.nativePath("one/a b%.txt")));
}

TEST(TrashRules, AnotherFileSystemUsesItsTopFolderTrash) {
    // tmpfs at /dev/shm is another file system than the home trash's here.
    struct stat shm {}, home {};
    if (stat("/dev/shm", &shm) != 0 || access("/dev/shm", W_OK) != 0 ||
        stat(PrivateTrash::trashFiles().parent_path().parent_path().c_str(), &home) != 0 || shm.st_dev == home.st_dev) {
        GTEST_SKIP() << "no second writable file system at /dev/shm";
    }
    ScopedEnvironment environment;
    environment.set(u"TMPDIR", u"/dev/shm");
    TempTree tree;
    tree.writeFile("away.txt", "away");
    ASSERT_TRUE(zent_delete_path("T:\\away.txt", true)) << zent_last_error();
    const fs::path trash = fs::path("/dev/shm") / (".Trash-" + std::to_string(geteuid()));
    // Other runs may have left items of this name: find ours by its info.
    const std::string original = tree.nativePath("away.txt").string();
    bool found = false;
    for (const auto& entry : fs::directory_iterator(trash / "info")) {
        const std::string text = readAll(entry.path());
        if (text.find("Path=" + original + "\n") == std::string::npos) continue;
        const std::string name = entry.path().stem().string();  // less ".trashinfo"
        EXPECT_EQ(readAll(trash / "files" / name), "away");
        fs::remove(trash / "files" / name);
        fs::remove(entry.path());
        found = true;
    }
    EXPECT_TRUE(found);
    struct stat own {};
    ASSERT_EQ(lstat(trash.c_str(), &own), 0);
    EXPECT_EQ(own.st_uid, geteuid());
    EXPECT_TRUE(S_ISDIR(own.st_mode));
}

}  // namespace
