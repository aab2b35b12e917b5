// A drive read from its MFT after a load: the journal resumes from the
// cached position, changes are saved with the position after them, and a
// journal that was replaced meanwhile leads to a rebuild, not to a request
// to click Reindex.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "engine/cache/index_cache.h"
#include "include/kestrion.h"
#include "tests/support/eventually.h"
#include "tests/support/indexing_session.h"
#include "tests/support/simulated_volume.h"

namespace {

class JournalSession : public ::testing::Test {
protected:
    IndexingSession session;
    SimulatedVolume volume;
    uint64_t docs = volume.createFolder(volume.home(), "Docs");
    std::string drive = driveArgument(volume.letter());

    void build() {
        ASSERT_TRUE(zent_start_indexing(drive.c_str(), true, false)) << zent_last_error();
        ASSERT_TRUE(indexingThreadsEnded());
        ASSERT_TRUE(zent_is_index_ready()) << zent_last_error();
    }
};

TEST_F(JournalSession, AnUnloadSavesTheChangesWithThePositionAfterThem) {
    build();
    const uint64_t added = volume.createFile(docs, "added.txt", "abc");
    ASSERT_TRUE(eventually([&] { return isInstalled(volume.path(added)); }));
    const int64_t after = volume.nextUsn();
    zent_unload_index();

    const std::optional<FileIndex> saved = loadIndexCache(volume.letter(), true, false);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(holdsPath(*saved, volume.path(added)));
    EXPECT_TRUE(saved->liveCapable);
    EXPECT_EQ(saved->journalId, volume.journalId());
    EXPECT_EQ(saved->nextUsn, after);

    // The next load resumes there: a later change arrives, the saved one stays.
    ASSERT_TRUE(zent_load_cached_index(drive.c_str(), true, false));
    EXPECT_FALSE(zent_is_indexing());
    const uint64_t later = volume.createFile(docs, "later.txt");
    EXPECT_TRUE(eventually([&] { return isInstalled(volume.path(later)); }));
    EXPECT_TRUE(isInstalled(volume.path(added)));
}

TEST_F(JournalSession, AReplacedJournalIsRebuiltBehindTheLoadedIndex) {
    build();
    zent_unload_index();
    volume.recreateJournal();
    const uint64_t missed = volume.createFile(docs, "missed.txt");

    ASSERT_TRUE(zent_load_cached_index(drive.c_str(), true, false));
    EXPECT_TRUE(zent_is_index_ready());
    EXPECT_TRUE(eventually([&] { return isInstalled(volume.path(missed)) && !zent_is_indexing(); }))
        << zent_last_error();
    EXPECT_TRUE(indexingThreadsEnded());
    EXPECT_STREQ(zent_last_error(), "");
    // And the rebuilt index follows the new journal.
    const uint64_t next = volume.createFile(docs, "next.txt");
    EXPECT_TRUE(eventually([&] { return isInstalled(volume.path(next)); }));
}

// A drive whose volume no longer opens (unplugged) is offline after a load:
// its rows stay, and once it opens again its journal is read on from the
// cached position.
TEST_F(JournalSession, AVolumeThatNoLongerOpensIsOfflineUntilItReturns) {
    const uint64_t kept = volume.createFile(docs, "kept.txt");
    build();
    zent_unload_index();
    volume.fail(SimulatedVolume::Operation::open, 21);  // the device is not ready
    const uint64_t whileAway = volume.createFile(docs, "while away.txt");
    ASSERT_TRUE(zent_load_cached_index(drive.c_str(), true, false));
    ASSERT_TRUE(eventually([] { return std::string(zent_last_error()).rfind("Drive ", 0) == 0; })) << zent_last_error();
    EXPECT_NE(std::string(zent_last_error()).find(" is offline;"), std::string::npos) << zent_last_error();
    EXPECT_TRUE(zent_is_index_ready());
    EXPECT_TRUE(isInstalled(volume.path(kept)));

    volume.clearFailures();
    EXPECT_TRUE(eventually([&] { return isInstalled(volume.path(whileAway)); }));
    EXPECT_TRUE(eventually([] { return std::string(zent_last_error()).empty(); })) << zent_last_error();
}

}  // namespace
