// An all-drives index of two NTFS drives, each followed by its own change
// journal: the drives number their entries alike, so equal file references
// on both must each keep to their own drive; each drive is saved to its own
// cache file with its own journal position, a load or start composes them
// and resumes every journal, and a journal replaced on one drive leads to a
// rebuild behind the loaded index.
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

using Operation = SimulatedVolume::Operation;

class AllDrivesJournals : public ::testing::Test {
protected:
    IndexingSession session;
    SimulatedVolume first{u'S'};
    SimulatedVolume second{u'T'};
    uint64_t firstDocs = first.createFolder(first.home(), "Docs");
    uint64_t secondDocs = second.createFolder(second.home(), "Docs");

    void build() {
        ASSERT_TRUE(zent_start_indexing("S", true, true)) << zent_last_error();
        ASSERT_TRUE(indexingThreadsEnded());
        ASSERT_TRUE(eventually([] { return zent_is_index_ready() && !zent_is_indexing(); })) << zent_last_error();
    }

    int enumerations() const { return first.calls(Operation::enumerate) + second.calls(Operation::enumerate); }
};

bool followed(const std::vector<std::u16string>& present, const std::vector<std::u16string>& absent) {
    return eventually([&] {
        for (const std::u16string& path : present) {
            if (!isInstalled(path)) return false;
        }
        for (const std::u16string& path : absent) {
            if (isInstalled(path)) return false;
        }
        return true;
    });
}

TEST_F(AllDrivesJournals, EachDriveFollowsItsOwnJournal) {
    ASSERT_EQ(firstDocs, secondDocs);  // the case that needs each drive kept apart
    build();
    const uint64_t onFirst = first.createFile(firstDocs, "a.txt", "a");
    const uint64_t onSecond = second.createFile(secondDocs, "a.txt", "b");
    ASSERT_EQ(onFirst, onSecond);
    const std::u16string firstA = first.path(onFirst), secondA = second.path(onSecond);
    EXPECT_TRUE(followed({firstA, secondA}, {})) << zent_last_error();

    first.rename(onFirst, "renamed.txt");
    EXPECT_TRUE(followed({first.path(onFirst), secondA}, {firstA}));
    second.remove(onSecond);
    EXPECT_TRUE(followed({first.path(onFirst)}, {secondA}));
    // A folder with a new name carries its children, on its drive only.
    const uint64_t kept = second.createFile(secondDocs, "kept.txt");
    first.rename(firstDocs, "Papers");
    EXPECT_TRUE(followed({first.homePath("Papers/renamed.txt"), second.path(kept), second.path(secondDocs)},
                         {first.homePath("Docs/renamed.txt")}));
    EXPECT_EQ(zent_indexed_file_count(), static_cast<int64_t>(installedPaths().size()));
    EXPECT_STREQ(zent_last_error(), "");
}

TEST_F(AllDrivesJournals, EveryDriveIsSavedWithItsPositionAndResumedWithoutARebuild) {
    for (const bool load : {true, false}) {
        SCOPED_TRACE(load ? "load" : "start");
        build();
        const uint64_t live = first.createFile(firstDocs, load ? "live-load.txt" : "live-start.txt");
        ASSERT_TRUE(eventually([&] { return isInstalled(first.path(live)); }));
        zent_unload_index();

        const std::optional<FileIndex> saved = loadIndexCache(u'S', true, false);
        ASSERT_TRUE(saved);
        EXPECT_TRUE(holdsPath(*saved, first.path(live)));
        EXPECT_FALSE(holdsPath(*saved, second.path(secondDocs)));
        EXPECT_EQ(saved->journalId, first.journalId());
        EXPECT_EQ(saved->nextUsn, first.nextUsn());
        const std::optional<FileIndex> all = loadIndexCache(u'S', true, true);
        ASSERT_TRUE(all);
        EXPECT_TRUE(holdsPath(*all, first.path(live)) && holdsPath(*all, second.path(secondDocs)));
        EXPECT_TRUE(all->directories.empty());
        EXPECT_EQ(all->journalId, 0u);

        // Made while nothing ran: the second drive's journal replays it.
        const uint64_t offline = second.createFile(secondDocs, load ? "offline-load.txt" : "offline-start.txt");
        const int enumerated = enumerations();
        ASSERT_TRUE(load ? zent_load_cached_index("S", true, true) : zent_start_indexing("S", true, true));
        EXPECT_TRUE(zent_is_index_ready());
        EXPECT_FALSE(zent_is_indexing());
        EXPECT_TRUE(isInstalled(first.path(live)));
        EXPECT_TRUE(followed({second.path(offline)}, {}));
        const uint64_t later = first.createFile(firstDocs, load ? "later-load.txt" : "later-start.txt");
        EXPECT_TRUE(followed({first.path(later)}, {}));
        EXPECT_TRUE(indexingThreadsEnded());
        EXPECT_EQ(enumerations(), enumerated);
        EXPECT_STREQ(zent_last_error(), "");
        zent_unload_index();
    }
}

TEST_F(AllDrivesJournals, AJournalReplacedOnOneDriveIsRebuiltBehindTheLoad) {
    build();
    const uint64_t before = first.createFile(firstDocs, "before.txt");
    ASSERT_TRUE(eventually([&] { return isInstalled(first.path(before)); }));
    zent_unload_index();
    second.recreateJournal();
    const uint64_t missed = second.createFile(secondDocs, "missed.txt");

    ASSERT_TRUE(zent_load_cached_index("S", true, true));
    EXPECT_TRUE(zent_is_index_ready());
    EXPECT_TRUE(isInstalled(first.path(before)));
    EXPECT_TRUE(eventually([&] { return isInstalled(second.path(missed)) && !zent_is_indexing(); }))
        << zent_last_error();
    EXPECT_TRUE(indexingThreadsEnded());
    EXPECT_STREQ(zent_last_error(), "");
    // Both drives are followed again, the second from its new journal.
    const uint64_t next = second.createFile(secondDocs, "next.txt");
    const uint64_t other = first.createFile(firstDocs, "other.txt");
    EXPECT_TRUE(followed({second.path(next), first.path(other)}, {}));
}

}  // namespace
