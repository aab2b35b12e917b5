// A walked drive under Wine follows the disk through ReadDirectoryChangesW:
// files at the top of a mapped drive (Wine 8 reports the watched folder's own
// entries only) appear, get their new name and stay gone after an unload and
// a load, through the engine's exports.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "include/kestrion.h"
#include "platform/directory_watch.h"
#include "tests/support/eventually.h"
#include "tests/support/temp_tree.h"
#include "tests/windows/app_test_support.h"

namespace {

bool found(const char* query, const std::string& path, uint64_t minSize = 0) {
    char* json = zent_search_files_json(query, nullptr, minSize, UINT64_MAX, INT64_MIN, INT64_MAX, 50, false, 0);
    if (json == nullptr) return false;
    std::string escaped;
    for (char c : path) {
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    const bool has = std::string(json).find("\"" + escaped + "\"") != std::string::npos;
    zent_free_string(json);
    return has;
}

class LiveWatchUnderWine : public ::testing::Test {
protected:
    TempTree tree{u'M'};
    TempTree scratch;

    void SetUp() override {
        ASSERT_TRUE(apptest::mapDrive(L'M', tree.nativePath().wstring()));
        SetEnvironmentVariableW(L"LOCALAPPDATA", scratch.nativePath().wstring().c_str());
    }
    void TearDown() override {
        zent_unload_index();
        apptest::unmapDrive(L'M');
    }
};

TEST_F(LiveWatchUnderWine, ReadDirectoryChangesReportsTheRoot) {
    DirectoryWatch watch;
    ASSERT_EQ(openDirectoryWatch(u"M:\\", watch), 0u);
    EXPECT_STREQ(watch.kind, "ReadDirectoryChangesW");
    tree.writeFile("top.txt", "x");
    std::vector<DirectoryChange> changes;
    EXPECT_TRUE(eventually([&] {
        EXPECT_EQ(readDirectoryChanges(watch, changes, std::chrono::milliseconds(50)), 0u);
        return !changes.empty() && changes.front().folder == u"M:\\";
    }));
}

TEST_F(LiveWatchUnderWine, TopLevelChangesReachSearchesAndSurviveAReload) {
    tree.writeFile("first.txt", "x");
    ASSERT_TRUE(zent_start_indexing("M", true, false)) << zent_last_error();
    ASSERT_TRUE(eventually([] { return zent_is_index_ready() && !zent_is_indexing(); })) << zent_last_error();
    ASSERT_TRUE(found("first", "M:\\first.txt"));

    tree.writeFile("created.txt", "x");
    EXPECT_TRUE(eventually([] { return found("created", "M:\\created.txt"); })) << zent_last_error();
    std::filesystem::rename(tree.nativePath("first.txt"), tree.nativePath("renamed.txt"));
    EXPECT_TRUE(eventually([] { return found("renamed", "M:\\renamed.txt") && !found("first", "M:\\first.txt"); }));
    tree.remove("created.txt");
    EXPECT_TRUE(eventually([] { return !found("created", "M:\\created.txt"); }));

    // Asleep and awake again, as the window does it.
    zent_unload_index();
    ASSERT_TRUE(zent_load_cached_index("M", true, false));
    EXPECT_FALSE(found("created", "M:\\created.txt"));
    EXPECT_TRUE(found("renamed", "M:\\renamed.txt"));
    EXPECT_TRUE(eventually([] { return !zent_is_indexing(); }));
    EXPECT_FALSE(found("created", "M:\\created.txt"));
}

// The walk stores the listed size, so a size filter answers without a
// look-up; the watcher's change of the file brings the new size in.
TEST_F(LiveWatchUnderWine, AGrownFileIsFoundByItsNewSize) {
    tree.writeFile("grown.txt", "x");
    ASSERT_TRUE(zent_start_indexing("M", true, false)) << zent_last_error();
    ASSERT_TRUE(eventually([] { return zent_is_index_ready() && !zent_is_indexing(); })) << zent_last_error();
    ASSERT_TRUE(found("grown", "M:\\grown.txt"));
    EXPECT_FALSE(found("grown", "M:\\grown.txt", 4000));
    tree.writeFile("grown.txt", std::string(5000, 'y'));
    EXPECT_TRUE(eventually([] { return found("grown", "M:\\grown.txt", 4000); })) << zent_last_error();
}

}  // namespace
