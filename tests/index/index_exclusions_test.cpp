// Folders and names the user never wants in the index, from exclusions.txt:
// left out by every way an entry enters (indexers, cache loads, live updates).
#include "engine/index/index_exclusions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/utf_text.h"
#include "engine/cache/exclusions_file.h"
#include "include/kestrion.h"
#include "tests/support/eventually.h"
#include "tests/support/indexing_session.h"
#include "tests/support/simulated_volume.h"

namespace {

TEST(IndexExclusions, PatternsAreNamesOrPathsIgnoringCase) {
    const ExclusionList list = parseExclusions(
        "# build output\r\n"
        "node_modules\n"
        "  .git  \n"
        "\n"
        "*.tmp\n"
        "$Recycle.Bin\n"
        "D:/Backup/\n"
        "C:\\Users\\bob\\Old\n");
    EXPECT_EQ(list.names.size(), 4u);
    EXPECT_EQ(list.paths, (std::vector<std::u16string>{u"D:\\Backup", u"C:\\Users\\bob\\Old"}));
    const struct {
        const char16_t* path;
        bool out;
    } cases[] = {
        {u"C:\\src\\node_modules", true},
        {u"C:\\src\\Node_Modules\\lib\\index.js", true},  // below an excluded name
        {u"C:\\src\\node_modules2\\x.js", false},
        {u"C:\\repo\\.git\\HEAD", true},
        {u"C:\\a\\b.TMP", true},
        {u"C:\\a\\b.tmp.txt", false},
        {u"C:\\$RECYCLE.BIN\\S-1\\x", true},
        {u"D:\\backup", true},
        {u"D:\\Backup\\2024\\a.zip", true},
        {u"D:\\Backups\\a.zip", false},
        {u"C:\\Users\\bob\\Old\\x", true},
        {u"C:\\Users\\bob\\Older", false},
        {u"C:\\report.pdf", false},
    };
    for (const auto& c : cases) EXPECT_EQ(excludesPath(list, c.path), c.out) << wideToUtf8(c.path);
    EXPECT_TRUE(parseExclusions("# nothing\n\n   \n").empty());
}

class IndexExclusionsFile : public ::testing::Test {
protected:
    IndexingSession session;
    SimulatedVolume volume;
    uint64_t project = volume.createFolder(volume.home(), "project");
    uint64_t modules = volume.createFolder(project, "node_modules");
    uint64_t library = volume.createFile(modules, "lib.js");
    uint64_t source = volume.createFile(project, "main.js");
    uint64_t scratch = volume.createFile(project, "notes.tmp");
    std::string drive = driveArgument(volume.letter());

    // The list in force is the process's: leave none for the next test.
    void TearDown() override { setIndexExclusions({}); }

    void writeExclusions(const std::string& text) {
        std::filesystem::create_directories(exclusionsFilePath().parent_path());
        std::ofstream(exclusionsFilePath(), std::ios::binary) << text;
    }
    void build() {
        ASSERT_TRUE(zent_start_indexing(drive.c_str(), true, false)) << zent_last_error();
        ASSERT_TRUE(indexingThreadsEnded());
        ASSERT_TRUE(zent_is_index_ready()) << zent_last_error();
    }
};

TEST_F(IndexExclusionsFile, BuildsLiveUpdatesAndLoadsLeaveTheListedOut) {
    writeExclusions("node_modules\n*.tmp\n");
    build();
    EXPECT_TRUE(isInstalled(volume.path(source)));
    EXPECT_FALSE(isInstalled(volume.path(modules)));
    EXPECT_FALSE(isInstalled(volume.path(library)));
    EXPECT_FALSE(isInstalled(volume.path(scratch)));
    // Live updates: a new file below the folder, a file renamed to a listed name.
    const uint64_t added = volume.createFile(modules, "added.js");
    const uint64_t kept = volume.createFile(project, "kept.js");
    volume.rename(source, "main.tmp");
    EXPECT_TRUE(eventually([&] { return isInstalled(volume.path(kept)); }));
    EXPECT_TRUE(eventually([&] { return !isInstalled(volume.path(project) + u"\\main.js"); }));
    EXPECT_FALSE(isInstalled(volume.path(added)));
    EXPECT_FALSE(isInstalled(volume.path(source)));

    // A pattern added since the cache was written applies at the next load.
    ASSERT_TRUE(zent_unload_index());
    writeExclusions("node_modules\n*.tmp\nkept.js\n");
    ASSERT_TRUE(zent_load_cached_index(drive.c_str(), true, false));
    EXPECT_FALSE(isInstalled(volume.path(kept)));
    EXPECT_TRUE(isInstalled(volume.path(project)));

    // Without the file nothing is left out.
    std::filesystem::remove(exclusionsFilePath());
    ASSERT_TRUE(zent_unload_index());
    build();
    EXPECT_TRUE(isInstalled(volume.path(library)));
}

}  // namespace
