// A walked drive whose folder is gone (unplugged, unmounted, removed) is
// offline: a load and a start both keep its last rows searchable and its
// cache file as it was, say so in the last error, and catch up once the
// folder is back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/utf_text.h"
#include "engine/cache/cache_location.h"
#include "include/kestrion.h"
#include "tests/support/eventually.h"
#include "tests/support/indexing_session.h"
#include "tests/support/temp_tree.h"

namespace fs = std::filesystem;

namespace {

enum class Reopen { load, start };

class VanishedDrive : public ::testing::TestWithParam<Reopen> {
protected:
    IndexingSession session;
    TempTree tree{u'V'};
    fs::path away = tree.nativePath().string() + ".away";

    void SetUp() override {
        for (int i = 0; i < 50; ++i) tree.writeFile("docs/file" + std::to_string(i) + ".txt", "x");
        ASSERT_TRUE(zent_start_indexing("V", true, false));
        ASSERT_TRUE(eventually([] { return zent_is_index_ready() && !zent_is_indexing(); })) << zent_last_error();
        zent_unload_index();
        ASSERT_TRUE(indexingThreadsEnded());
    }

    void TearDown() override {
        zent_unload_index();
        indexingThreadsEnded();
        if (fs::exists(away)) fs::rename(away, tree.nativePath());
    }

    void reopen(Reopen how) {
        if (how == Reopen::load) ASSERT_TRUE(zent_load_cached_index("V", true, false));
        else ASSERT_TRUE(zent_start_indexing("V", true, false));
        ASSERT_TRUE(eventually([] { return !zent_is_indexing(); }));
    }
};

TEST_P(VanishedDrive, KeepsItsRowsAndCacheAndCatchesUpWhenBack) {
    const fs::path cacheFile = cacheFilePath(u'V', true, false);
    const uintmax_t cachedBytes = fs::file_size(cacheFile);
    const int64_t rows = 51;  // the folder and its files
    fs::rename(tree.nativePath(), away);

    reopen(GetParam());
    EXPECT_TRUE(zent_is_index_ready());
    EXPECT_EQ(zent_indexed_file_count(), rows);
    const std::string error = zent_last_error();
    EXPECT_EQ(error.rfind("Drive V is offline; its last index stays searchable", 0), 0u) << error;
    EXPECT_NE(error.find("drive root is not accessible"), std::string::npos) << error;
    // Still offline a moment later: nothing was dropped behind the answer.
    EXPECT_FALSE(eventually([] { return zent_indexed_file_count() != 51; }, std::chrono::milliseconds(600)));
    EXPECT_TRUE(isInstalled(tree.enginePath("docs/file7.txt")));

    zent_unload_index();
    EXPECT_EQ(fs::file_size(cacheFile), cachedBytes) << "an unreadable drive replaced its cache";

    // Back again, with a change made while it was away.
    reopen(GetParam());
    fs::rename(away, tree.nativePath());
    tree.writeFile("docs/while-away.txt");
    tree.remove("docs/file7.txt");
    EXPECT_TRUE(eventually([&] {
        return isInstalled(tree.enginePath("docs/while-away.txt")) && !isInstalled(tree.enginePath("docs/file7.txt"));
    }));
    EXPECT_TRUE(eventually([] { return std::string(zent_last_error()).empty(); })) << zent_last_error();
    EXPECT_EQ(zent_indexed_file_count(), rows);
}

INSTANTIATE_TEST_SUITE_P(LoadAndStart, VanishedDrive, ::testing::Values(Reopen::load, Reopen::start),
                         [](const auto& info) { return info.param == Reopen::load ? "Load" : "Start"; });

}  // namespace
