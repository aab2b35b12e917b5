// A delete racing the folder watcher's batch: the batch scanned the folder
// before the delete and applies after it. A delete that returned true has
// removed its rows, and no later batch brings them back: met every time by
// a delete made between a batch's scan and its locks (a hook, no timing),
// and for a fixed number of rounds against the system's own watcher.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/utf_text.h"
#include "engine/live/folder_monitor.h"
#include "include/kestrion.h"
#include "tests/support/eventually.h"
#include "tests/support/indexing_session.h"
#include "tests/support/simulated_folder_watch.h"
#include "tests/support/temp_tree.h"

namespace {

void startAndWait() {
    ASSERT_TRUE(zent_start_indexing("W", true, false)) << zent_last_error();
    ASSERT_TRUE(eventually([] { return zent_is_index_ready() && !zent_is_indexing(); })) << zent_last_error();
}

// Taken by the first batch that runs the hook; a later batch finds it empty.
std::mutex victimLock;
std::string victim;
std::atomic<bool> deletedInBatch{false};

void deleteVictimOnce() {
    std::string path;
    {
        std::lock_guard<std::mutex> guard(victimLock);
        path.swap(victim);
    }
    if (path.empty()) return;
    EXPECT_TRUE(zent_delete_path(path.c_str(), false)) << zent_last_error();
    deletedInBatch = true;
}

TEST(DeleteRace, ADeleteBetweenABatchsScanAndItsLockStaysDeleted) {
    struct Case {
        const char* deleted;
        const char* change;  // what the batch reports, in the deleted item's folder
        bool folder;
    };
    const Case cases[] = {
        {"docs/a.txt", "docs/new.txt", false},
        {"docs/sub", "docs/new.txt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deleted);
        IndexingSession session;
        TempTree tree{u'W'};
        SimulatedFolderWatch simulated(tree);
        tree.writeFile("docs/a.txt", "a");
        tree.writeFile("docs/sub/b.txt", "b");
        startAndWait();
        const std::u16string deleted = tree.enginePath(c.deleted);
        ASSERT_TRUE(isInstalled(deleted));
        deletedInBatch = false;
        {
            std::lock_guard<std::mutex> guard(victimLock);
            victim = wideToUtf8(deleted);
        }
        setReconcileScannedHookForTesting(deleteVictimOnce);
        simulated.writeFile(c.change);
        EXPECT_TRUE(eventually([&] { return isInstalled(tree.enginePath(c.change)); }));
        setReconcileScannedHookForTesting(nullptr);
        EXPECT_TRUE(deletedInBatch.load());
        EXPECT_FALSE(isInstalled(deleted));
        if (c.folder) {
            EXPECT_FALSE(isInstalled(tree.enginePath("docs/sub/b.txt")));
        }
        // The next batch does not bring it back either.
        simulated.writeFile("docs/later.txt");
        EXPECT_TRUE(eventually([&] { return isInstalled(tree.enginePath("docs/later.txt")); }));
        EXPECT_FALSE(isInstalled(deleted));
    }
}

// With the simulated source the delete itself is never reported, so a row
// a stale batch brought back would stay for good; the system's watcher
// reports the delete too and must not show the row at the delete's return.
void deleteAtEveryMoment(bool simulatedSource) {
    IndexingSession session;
    TempTree tree{u'W'};
    std::unique_ptr<SimulatedFolderWatch> simulated;
    if (simulatedSource) simulated = std::make_unique<SimulatedFolderWatch>(tree);
    // A folder large enough that a batch's scan of it takes a while.
    for (int i = 0; i < 3000; ++i) tree.writeFile("busy/seed" + std::to_string(i) + ".txt");
    startAndWait();
    // Each file is deleted at another moment after it was made: before the
    // watcher's batch for it scans, while it scans, or after it applied.
    constexpr int rounds = 80;
    int kept = 0;
    for (int round = 0; round < rounds; ++round) {
        const std::string name = "busy/file" + std::to_string(round) + ".txt";
        simulated ? simulated->writeFile(name, "x") : tree.writeFile(name, "x");
        std::this_thread::sleep_for(std::chrono::microseconds(35000 + round % 40 * 500));
        const std::u16string path = tree.enginePath(name);
        ASSERT_TRUE(zent_delete_path(wideToUtf8(path).c_str(), false)) << zent_last_error();
        if (isInstalled(path)) ++kept;
    }
    // Every batch has come and gone: none brought a row back.
    simulated ? simulated->writeFile("busy/last.txt") : tree.writeFile("busy/last.txt");
    ASSERT_TRUE(eventually([&] { return isInstalled(tree.enginePath("busy/last.txt")); }));
    for (int round = 0; round < rounds; ++round) {
        if (isInstalled(tree.enginePath("busy/file" + std::to_string(round) + ".txt"))) ++kept;
    }
    EXPECT_EQ(kept, 0);
}

TEST(DeleteRace, NoRowOutlivesASuccessfulDeleteAtAnyMomentOfABatch) { deleteAtEveryMoment(true); }

TEST(DeleteRace, TheSystemsWatcherShowsNoRowAfterASuccessfulDelete) { deleteAtEveryMoment(false); }

}  // namespace
