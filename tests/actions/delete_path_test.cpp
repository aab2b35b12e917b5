/*
 * Tests zent_delete_path and removeDeletedRecord with real files in temporary trees and records
 * put into an index. The fixture tests install a few chosen records in the process-wide engine
 * state, delete through the public call, then look at the disk, the index and the last error text.
 * The DeleteIndex tests instead fill the index from a listing of the disk and expect the two to
 * agree again after the delete. Because the engine state is shared, the fixture empties it after
 * each of its tests.
 */
#include "engine/actions/delete_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>

#include "base/utf_text.h"
#include "engine/core/engine_state.h"
#include "engine/core/errors.h"
#include "engine/core/index_install.h"
#include "engine/core/index_views.h"
#include "include/kestrion.h"
#include "tests/actions/tree_rows.h"
#include "tests/support/installed_records.h"
#include "tests/support/pinned_file.h"
#include "tests/support/private_trash.h"
#include "tests/support/temp_tree.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include "platform/posix/drive_map.h"
#endif

namespace fs = std::filesystem;

namespace {

// A namespace-scope initialiser runs before the tests start, which is when the environment has to
// be registered. GoogleTest takes ownership of the object.
const auto* const trashEnvironment = ::testing::AddGlobalTestEnvironment(new PrivateTrash);

FileRecord record(uint64_t reference, std::u16string path) {
    FileRecord r;
    r.fileReference = reference;
    r.path = std::move(path);
    return r;
}

// Changes ASCII letters only: a is 97 and becomes 65, while other units pass through.
std::u16string upper(std::u16string text) {
    for (char16_t& unit : text) {
        if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - 32);
    }
    return text;
}

// Starts each test with three records for two files: record 1 holds its path in upper case, and
// record 3 names a file that was never written. Tests that count records rely on that 3.
class DeletePath : public ::testing::Test {
protected:
    TempTree tree;

    void SetUp() override {
        tree.writeFile("data/a.txt", "a");
        tree.writeFile("data/b.txt", "b");
        install({record(1, upper(tree.enginePath("data/a.txt"))), record(2, tree.enginePath("data/b.txt")),
                 record(3, tree.enginePath("data/missing.txt"))});
    }

    void TearDown() override { install({}); }

    static void install(std::vector<FileRecord> records) {
        EngineState& state = engineState();
        IndexWriteView index(state);
        installRecords(*index, std::move(records));
        // The count is stored apart from the index, so it has to be brought in line after each
        // install for the later comparison with 2 to mean anything.
        state.indexedFileCount.store(static_cast<int64_t>(entryCount(*index)));
    }

    static size_t records() {
        IndexReadView index(engineState());
        return entryCount(*index);
    }

    // Looks a record up by reference, not by path, so the spelling of the stored path does not
    // matter.
    static bool holds(uint64_t reference) {
        IndexReadView index(engineState());
        return positionOf(*index, reference) != ReferenceTable::none;
    }
};

// Null and an empty string have to give the same message. The missing file does have a record,
// which shows that a delete failing with not found does not clean up the index.
TEST_F(DeletePath, EmptyAndMissingPathsFailAndLeaveTheIndex) {
    EXPECT_FALSE(zent_delete_path(nullptr, true));
    EXPECT_STREQ(zent_last_error(), "Delete failed: empty path.");
    EXPECT_FALSE(zent_delete_path("", false));
    EXPECT_STREQ(zent_last_error(), "Delete failed: empty path.");

    const std::string missing = wideToUtf8(tree.enginePath("data/missing.txt"));
    EXPECT_FALSE(zent_delete_path(missing.c_str(), false));
    // 2 is the not-found code on both sides: ERROR_FILE_NOT_FOUND on Windows and ENOENT on POSIX.
    EXPECT_EQ(std::string(zent_last_error()), platformFailureMessage("Delete failed: path not found.", 2));
    EXPECT_EQ(records(), 3u);
    EXPECT_TRUE(holds(3));
}

TEST_F(DeletePath, PermanentDeleteRemovesTheFileAndItsRecordIgnoringCase) {
    // Leaves an old message behind, so the empty text expected below proves that a successful
    // delete clears it.
    setLastError("earlier failure");
    const uint64_t revision = engineState().indexRevision.load();
    // The index holds the path in upper case; the caller names it as it is.
    const std::string path = wideToUtf8(tree.enginePath("data/a.txt"));
    ASSERT_TRUE(zent_delete_path(path.c_str(), false)) << zent_last_error();
    EXPECT_STREQ(zent_last_error(), "");
    EXPECT_FALSE(fs::exists(tree.nativePath("data/a.txt")));
    EXPECT_FALSE(holds(1));
    EXPECT_TRUE(holds(2));
    EXPECT_EQ(records(), 2u);
    EXPECT_EQ(engineState().indexedFileCount.load(), 2);
    EXPECT_GT(engineState().indexRevision.load(), revision);  // hosts caching by revision re-query
}

TEST_F(DeletePath, RecycleMovesTheFileAway) {
    const std::string path = wideToUtf8(tree.enginePath("data/b.txt"));
    ASSERT_TRUE(zent_delete_path(path.c_str(), true)) << zent_last_error();
    EXPECT_FALSE(fs::exists(tree.nativePath("data/b.txt")));
    EXPECT_FALSE(holds(2));
#if !defined(_WIN32)
    // The file has to arrive in the private trash under its own name, which tells a recycle from a
    // permanent delete.
    EXPECT_TRUE(fs::exists(PrivateTrash::trashFiles() / "b.txt"));
#endif
}

TEST_F(DeletePath, ALockedItemFailsWithItsMessageAndKeepsItsRecord) {
#if defined(_WIN32)
    const std::u16string target = tree.enginePath("data/a.txt");
    // Share mode 0 refuses any further open of the file, including the one for deleting, until the
    // handle is closed.
    HANDLE held = CreateFileW(reinterpret_cast<const wchar_t*>(target.c_str()), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const std::string path = wideToUtf8(target);
#else
    // The kernel refuses to unlink its own files, even for root.
    TempTree proc(u'P');
    // Maps P: to the process's own /proc folder, so P:\status names a kernel file. The changed
    // variable takes effect through the reload that follows.
    setenv("KESTRION_DRIVES", "P=/proc/self", 1);
    reloadDriveMap();
    install({record(9, u"P:\\status")});
    const std::string path = "P:\\status";
#endif
    // Taken after the setup, because the count differs: 3 records from the fixture on Windows, 1
    // elsewhere.
    const size_t before = records();
    EXPECT_FALSE(zent_delete_path(path.c_str(), false));
    const std::string error = zent_last_error();
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // error number, which depends on the system, open.
    EXPECT_EQ(error.rfind("Failed to delete item. (0x", 0), 0u) << error;
    EXPECT_EQ(records(), before);
#if defined(_WIN32)
    CloseHandle(held);
    EXPECT_TRUE(fs::exists(tree.nativePath("data/a.txt")));
#endif
}

TEST(DeleteRecord, ASharedReferenceRemovesTheMatchedRecordOnly) {
    // Two drives indexed together: both records carry reference 7, and the
    // position map names the later one.
    InstalledIndex index;
    installRecords(index, {record(7, u"C:\\x.txt"), record(8, u"C:\\y.txt"), record(7, u"D:\\z.txt")});
    // The path differs from the stored one in case. Looking up reference 7 would lead to the
    // record on D:, so the right record can be found only by its path.
    removeDeletedRecord(index, u"c:\\X.TXT");
    const std::vector<FileRecord> records = installedRecords(index);
    ASSERT_EQ(records.size(), 2u);
    for (const FileRecord& r : records) EXPECT_NE(r.path, u"C:\\x.txt");
    // Checks the position map as well as the list: after the removal both references still have to
    // lead to their own records.
    EXPECT_EQ(records[positionOf(index, 7)].path, u"D:\\z.txt");
    EXPECT_EQ(records[positionOf(index, 8)].path, u"C:\\y.txt");
}

// Covers the root with and without its backslash, a path that climbs back to the root, and a dot
// path to a file that exists. Refusing the last one shows that such parts are rejected, not
// resolved.
TEST(DeleteRecord, DriveRootsAndDotPathsAreNeverDeleted) {
    TempTree tree(u'R');
    tree.writeFile("keep/file.txt", "x");
    for (const char* path : {"R:\\", "R:", "R:\\keep\\..", "R:\\keep\\.\\file.txt"}) {
        EXPECT_FALSE(zent_delete_path(path, false)) << path;
    }
    EXPECT_TRUE(fs::exists(tree.nativePath("keep/file.txt")));
}

// A path to an item of tree in another spelling: separator between parts
// and after the last one.
std::string spelled(const TempTree& tree, std::string_view relative, char16_t separator, std::u16string_view tail) {
    std::u16string path = tree.enginePath(relative);
    const size_t rootLength = tree.engineRoot().size();
    // Starts after the root, so only separators in the relative part are exchanged; the tail is
    // added afterwards and keeps its own.
    for (size_t i = rootLength; i < path.size(); ++i) {
        if (path[i] == u'\\') path[i] = separator;
    }
    return wideToUtf8(path + std::u16string(tail));
}

// Deletes files and folders under several spellings, both permanently and by recycling, and
// expects the rows of the item and of all it contained to be gone when the call returns.
TEST(DeleteIndex, TheRowsOfEverythingDeletedLeaveAtOnce) {
    struct Case {
        const char* item;
        char16_t separator;
        const char16_t* tail;
        bool recycle;
    };
    const Case cases[] = {
        {"dir1", u'\\', u"", false},            // the whole tree, not only the folder's own row
        {"dir1", u'\\', u"", true},
        {"a/report.pdf", u'/', u"", false},       // T:/a/report.pdf
        {"trail", u'\\', u"\\", false},         // T:\trail\ (trailing separator)
        {"dir1/sub", u'/', u"//", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + (c.recycle ? " recycled" : " deleted"));
        // A new tree for each case, since the cases delete from the same set of names.
        TempTree tree;
        // dir10 begins with the same letters as dir1. Removing rows by bare text prefix would take
        // dir10/x.txt along and break the comparison with the disk.
        for (const char* file : {"dir1/f1.txt", "dir1/sub/f2.txt", "dir10/x.txt", "a/report.pdf", "trail/inner.txt"}) {
            tree.writeFile(file, "x");
        }
        InstalledRecords rows(recordsOf(diskRows(tree.nativePath(), tree.engineRoot())));
        const uint64_t revision = engineState().indexRevision.load();
        const std::string path = spelled(tree, c.item, c.separator, c.tail);
        ASSERT_TRUE(zent_delete_path(path.c_str(), c.recycle)) << zent_last_error();
        // symlink_status does not follow links, so even a link with a missing target would be
        // noticed if it were left behind.
        EXPECT_FALSE(fs::exists(fs::symlink_status(tree.nativePath(c.item))));
        EXPECT_EQ(indexRows(), diskRows(tree.nativePath(), tree.engineRoot()));
        EXPECT_GT(engineState().indexRevision.load(), revision);
        EXPECT_EQ(engineState().indexedFileCount.load(), static_cast<int64_t>(indexRows().size()));
    }
}

#if !defined(_WIN32)
// Case twins exist only where names are case-sensitive.
TEST(DeleteIndex, ACaseTwinKeepsItsRows) {
    // Three files and two folders differ only in case. Deleting Zeta.txt and Docs has to leave the
    // four rows of the others, although a path in another case does match when it is the only
    // candidate, as the fixture test with the upper-case record shows.
    TempTree tree;
    for (const char* file : {"ZETA.txt", "zeta.txt", "Zeta.txt", "Docs/a.txt", "docs/a.txt"}) tree.writeFile(file, "x");
    InstalledRecords rows(recordsOf(diskRows(tree.nativePath(), tree.engineRoot())));
    for (const char* item : {"Zeta.txt", "Docs"}) {
        const std::string path = wideToUtf8(tree.enginePath(item));
        ASSERT_TRUE(zent_delete_path(path.c_str(), false)) << zent_last_error();
    }
    EXPECT_EQ(indexRows(), (std::set<std::u16string>{u"T:\\ZETA.txt", u"T:\\zeta.txt", u"T:\\docs", u"T:\\docs\\a.txt"}));
}
#endif

TEST(DeleteIndex, AFolderDeleteThatFailsPartWayKeepsTheRowsOfWhatRemains) {
    TempTree tree;
    for (const char* file : {"part/a.txt", "part/b/c.txt", "part/pinned/p.txt", "part/z.txt", "other.txt"}) {
        tree.writeFile(file, "x");
    }
    // Declared after tree and therefore destroyed before it, so the pin ends before the tree's own
    // cleanup.
    PinnedFile pinned(tree.nativePath("part/pinned/p.txt"));
    if (!pinned.active()) GTEST_SKIP() << "no way to keep a file from being deleted here";
    InstalledRecords rows(recordsOf(diskRows(tree.nativePath(), tree.engineRoot())));
    const uint64_t revision = engineState().indexRevision.load();
    const std::string path = wideToUtf8(tree.enginePath("part"));
    EXPECT_FALSE(zent_delete_path(path.c_str(), false));
    const std::string error = zent_last_error();
    EXPECT_EQ(error.rfind("Failed to delete item. (0x", 0), 0u) << error;
    // The bracket closes the error number; the sentence after it tells the caller that the folder
    // is no longer whole.
    EXPECT_TRUE(error.ends_with(") Part of the folder was deleted.")) << error;
    // Everything else went; the pinned file and the folders above it stay.
    EXPECT_EQ(diskRows(tree.nativePath(), tree.engineRoot()),
              (std::set<std::u16string>{tree.enginePath("other.txt"), tree.enginePath("part"),
                                        tree.enginePath("part/pinned"), tree.enginePath("part/pinned/p.txt")}));
    // The call failed, yet the index has to match what is left: four rows, with part/a.txt,
    // part/b, part/b/c.txt and part/z.txt gone.
    EXPECT_EQ(indexRows(), diskRows(tree.nativePath(), tree.engineRoot()));
    // Rows were removed, so the revision has to rise even though the call returned false.
    EXPECT_GT(engineState().indexRevision.load(), revision);
}

}  // namespace
