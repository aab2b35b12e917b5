// A save that fails is reported: after an explicit index in the last error,
// and after the unload that ends a session that followed changes.
#include <gtest/gtest.h>

#include <string>

#include "engine/cache/cache_location.h"
#include "include/kestrion.h"
#include "tests/cache/cache_save_fault.h"
#include "tests/support/eventually.h"
#include "tests/support/indexing_session.h"
#include "tests/support/temp_tree.h"

namespace {

TEST(CacheSaveReport, AFailedSaveIsTheLastErrorAfterIndexAndUnload) {
    IndexingSession session;
    TempTree tree{u'F'};
    // Well past the block's 16 KiB once saved.
    for (int i = 0; i < 400; ++i) tree.writeFile("many/file-with-a-long-name-" + std::to_string(i) + ".txt");
    const BlockedCacheWrites blocked(cacheFilePath(u'F', true, false).parent_path(), CacheWriteBlock::fullDisk);
    ASSERT_TRUE(blocked.active());

    ASSERT_TRUE(zent_start_indexing("F", true, false));
    ASSERT_TRUE(eventually([] { return zent_is_index_ready() && !zent_is_indexing(); }));
    const std::string indexed = zent_last_error();
    EXPECT_EQ(indexed.rfind("The index could not be saved to ", 0), 0u) << indexed;
    EXPECT_NE(indexed.find("index-F-with-dirs.bin"), std::string::npos) << indexed;

    // A change followed live, saved by the unload that ends the session.
    tree.writeFile("many/later.txt");
    ASSERT_TRUE(eventually([&] { return isInstalled(tree.enginePath("many/later.txt")); }));
    zent_unload_index();
    const std::string unloaded = zent_last_error();
    EXPECT_EQ(unloaded.rfind("The index could not be saved to ", 0), 0u) << unloaded;
}

}  // namespace
