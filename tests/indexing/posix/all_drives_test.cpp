// All-drives indexing over the POSIX drive map: which drives are taken, the
// cache installed at once, and the summary of failed drives.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/utf_text.h"
#include "engine/cache/cache_location.h"
#include "engine/indexing/indexing_job.h"
#include "include/kestrion.h"
#include "tests/support/eventually.h"
#include "tests/support/indexing_session.h"
#include "tests/support/simulated_volume.h"
#include "tests/support/temp_tree.h"

namespace {

using Operation = SimulatedVolume::Operation;

void startAllDrives(const char* drive) {
    ASSERT_TRUE(zent_start_indexing(drive, false, true)) << zent_last_error();
}

TEST(AllDrives, WithoutAnNtfsDriveTheGivenLetterIsWalkedAlone) {
    IndexingSession session;
    TempTree tree(u'W');
    tree.writeFile("docs/plan.txt", "x");
    startAllDrives("w");
    ASSERT_TRUE(indexingThreadsEnded());
    EXPECT_TRUE(zent_is_index_ready()) << zent_last_error();
    EXPECT_FALSE(zent_is_indexing());
    const std::vector<std::u16string> paths = installedPaths();
    ASSERT_FALSE(paths.empty());
    for (const std::u16string& path : paths) EXPECT_EQ(path.rfind(u"W:\\", 0), 0u) << wideToUtf8(path);
    EXPECT_TRUE(isInstalled(tree.enginePath("docs/plan.txt")));
}

// The drives' own files let every journal resume; without one of them the
// all-drives file is installed at once and the drives are read again behind it.
TEST(AllDrives, FittingCacheIsSearchableAtOnceAndRebuiltBehindWhenADriveFileIsGone) {
    IndexingSession session;
    SimulatedVolume volume(u'S');
    const uint64_t first = volume.createFile(volume.home(), "first.txt");
    startAllDrives("S");
    ASSERT_TRUE(indexingThreadsEnded());
    ASSERT_TRUE(zent_is_index_ready()) << zent_last_error();
    const int64_t count = zent_indexed_file_count();
    zent_unload_index();
    ASSERT_TRUE(std::filesystem::remove(cacheFilePath(u'S', false, false)));
    const uint64_t later = volume.createFile(volume.home(), "later.txt");
    const int enumerations = volume.calls(Operation::enumerate);

    startAllDrives("S");
    EXPECT_TRUE(zent_is_index_ready());
    EXPECT_EQ(zent_indexed_file_count(), count);
    EXPECT_TRUE(isInstalled(volume.path(first)));
    ASSERT_TRUE(indexingThreadsEnded());
    EXPECT_FALSE(zent_is_indexing());
    EXPECT_TRUE(isInstalled(volume.path(later)));
    EXPECT_EQ(zent_indexed_file_count(), count + 1);
    EXPECT_GT(volume.calls(Operation::enumerate), enumerations);
}

// An NTFS volume without a journal is walked; a load finds its walked file
// fitting and catches up by its watcher and a walk, without indexing again.
TEST(AllDrives, AVolumeWithoutAJournalIsResumedByWalkingNotRebuilt) {
    IndexingSession session;
    SimulatedVolume volume(u'S');
    volume.fail(Operation::queryJournal, 50);
    const uint64_t first = volume.createFile(volume.home(), "first.txt");
    startAllDrives("S");
    ASSERT_TRUE(indexingThreadsEnded());
    ASSERT_TRUE(eventually([] { return zent_is_index_ready() && !zent_is_indexing(); })) << zent_last_error();
    EXPECT_TRUE(isInstalled(volume.path(first)));
    zent_unload_index();
    const uint64_t offline = volume.createFile(volume.home(), "offline.txt");

    ASSERT_TRUE(zent_load_cached_index("S", false, true));
    EXPECT_EQ(runningIndexingJobs(), 0);
    EXPECT_TRUE(zent_is_index_ready());
    EXPECT_TRUE(eventually([&] { return isInstalled(volume.path(offline)) && !zent_is_indexing(); }))
        << zent_last_error();
    EXPECT_EQ(volume.calls(Operation::enumerate), 0);
}

TEST(AllDrives, FailedDrivesAreSummarisedInLetterOrder) {
    IndexingSession session;
    SimulatedVolume second(u'V');
    SimulatedVolume first(u'U');
    first.fail(Operation::enumerate, 5);
    second.fail(Operation::enumerate, 21);
    startAllDrives("U");
    ASSERT_TRUE(indexingThreadsEnded());
    EXPECT_FALSE(zent_is_index_ready());
    EXPECT_EQ(zent_indexed_file_count(), 0);
    const std::string error = zent_last_error();
    EXPECT_EQ(error.rfind("U: MFT enumeration failed during DeviceIoControl call. (0x00000005", 0), 0u) << error;
    EXPECT_NE(error.find(") | V: MFT enumeration failed during DeviceIoControl call. (0x00000015"), std::string::npos)
        << error;
}

TEST(AllDrives, OneFailingDriveDoesNotStopTheOthers) {
    IndexingSession session;
    SimulatedVolume good(u'G');
    SimulatedVolume bad(u'H');
    const uint64_t kept = good.createFile(good.home(), "kept.txt");
    bad.fail(Operation::enumerate, 5);
    startAllDrives("G");
    ASSERT_TRUE(indexingThreadsEnded());
    EXPECT_TRUE(zent_is_index_ready());
    EXPECT_STREQ(zent_last_error(), "");
    EXPECT_TRUE(isInstalled(good.path(kept)));
}

// A drive that cannot be read when the drives are read again behind an
// installed cache is offline: it keeps its last rows and its own file.
TEST(AllDrives, ADriveThatCannotBeReadKeepsItsRowsAndItsFile) {
    IndexingSession session;
    SimulatedVolume good(u'G');
    SimulatedVolume lost(u'H');
    good.createFile(good.home(), "good.txt");
    const uint64_t kept = lost.createFile(lost.home(), "kept.txt");
    startAllDrives("G");
    ASSERT_TRUE(indexingThreadsEnded());
    ASSERT_TRUE(zent_is_index_ready()) << zent_last_error();
    zent_unload_index();
    // G's own file gone: the all-drives file is installed and both read again.
    ASSERT_TRUE(std::filesystem::remove(cacheFilePath(u'G', false, false)));
    const std::filesystem::path lostFile = cacheFilePath(u'H', false, false);
    const auto lostWritten = std::filesystem::last_write_time(lostFile);
    lost.fail(Operation::enumerate, 21);

    startAllDrives("G");
    ASSERT_TRUE(indexingThreadsEnded());
    EXPECT_TRUE(zent_is_index_ready());
    EXPECT_TRUE(isInstalled(lost.path(kept)));
    const std::string error = zent_last_error();
    EXPECT_EQ(error.rfind("Drive H is offline;", 0), 0u) << error;
    zent_unload_index();
    EXPECT_EQ(std::filesystem::last_write_time(lostFile), lostWritten);
}

}  // namespace
