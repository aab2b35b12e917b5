// Starting, loading and unloading the index through the exports, over a
// simulated NTFS volume.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/utf_text.h"
#include "engine/core/engine_state.h"
#include "engine/indexing/indexing_job.h"
#include "include/kestrion.h"
#include "tests/support/eventually.h"
#include "tests/support/indexing_session.h"
#include "tests/support/simulated_volume.h"

namespace {

using Operation = SimulatedVolume::Operation;

// Doubles each backslash as a JSON string requires, so C:\Docs becomes C:\\Docs. Quotes and
// control characters are not escaped, so it suits only paths without them.
std::string escapedPath(const std::u16string& path) {
    std::string text;
    for (char ch : wideToUtf8(path)) {
        if (ch == '\\') text += '\\';
        text += ch;
    }
    return text;
}

class IndexingExports : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse. The session therefore outlives the
    // volume, and the volume must stay above the entries, whose initialisers call it.
    IndexingSession session;
    SimulatedVolume volume;
    uint64_t docs = volume.createFolder(volume.home(), "Docs");
    uint64_t report = volume.createFile(docs, "report.txt", "12345");
    uint64_t notes = volume.createFile(volume.home(), "notes.md");
    std::string drive = driveArgument(volume.letter());

    // Starts a single-drive build and waits for it to end.
    void build(bool includeDirectories = true) {
        // A failed ASSERT here leaves only this helper; the calling test runs on with the failure
        // recorded.
        ASSERT_TRUE(zent_start_indexing(drive.c_str(), includeDirectories, false)) << zent_last_error();
        // The start returns before the job is done, so the flags below mean something only once
        // the threads have ended.
        ASSERT_TRUE(indexingThreadsEnded());
        ASSERT_FALSE(zent_is_indexing());
        ASSERT_TRUE(zent_is_index_ready()) << zent_last_error();
    }
};

TEST_F(IndexingExports, BuildInstallsPublishesAndCachesTheVolume) {
    build();
    EXPECT_STREQ(zent_last_error(), "");
    EXPECT_EQ(zent_indexed_file_count(), static_cast<int64_t>(installedPaths().size()));
    EXPECT_TRUE(isInstalled(volume.path(report)));
    EXPECT_TRUE(isInstalled(volume.path(docs)));
    EXPECT_FALSE(std::filesystem::is_empty(session.cache.folder()));
    // Live updates follow the volume after the build.
    const uint64_t added = volume.createFile(docs, "added.txt");
    EXPECT_TRUE(eventually([&] { return isInstalled(volume.path(added)); }));
}

TEST_F(IndexingExports, FittingCacheWithJournalResumesAtOnceWithLiveUpdates) {
    build();
    const int64_t count = zent_indexed_file_count();
    // The baseline for the last check: an unchanged count proves that the second start took its
    // records from the cache and never read the MFT.
    const int enumerations = volume.calls(Operation::enumerate);

    ASSERT_TRUE(zent_start_indexing(drive.c_str(), true, false));
    // Nothing is waited for here: when a start can resume, the records are already installed and
    // no job is running as the call returns.
    EXPECT_FALSE(zent_is_indexing());
    EXPECT_TRUE(zent_is_index_ready());
    EXPECT_EQ(zent_indexed_file_count(), count);
    EXPECT_EQ(runningIndexingJobs(), 0);
    EXPECT_TRUE(isInstalled(volume.path(report)));
    const uint64_t added = volume.createFile(docs, "after restart.txt");
    EXPECT_TRUE(eventually([&] { return isInstalled(volume.path(added)); }));
    EXPECT_EQ(volume.calls(Operation::enumerate), enumerations);
}

TEST_F(IndexingExports, LoadInstallsAFittingCacheOrClearsTheIndex) {
    // Nothing has been built yet. A missing cache makes the load return false, but it is not an
    // error, so the error text stays empty.
    EXPECT_FALSE(zent_load_cached_index(drive.c_str(), true, false));
    EXPECT_FALSE(zent_is_index_ready());
    EXPECT_EQ(zent_indexed_file_count(), 0);
    EXPECT_STREQ(zent_last_error(), "");

    build();
    const int64_t count = zent_indexed_file_count();
    // Unloading drops the records in memory and leaves the cache on disk, which the load below
    // depends on.
    ASSERT_TRUE(zent_unload_index());
    EXPECT_TRUE(installedPaths().empty());

    EXPECT_TRUE(zent_load_cached_index(drive.c_str(), true, false));
    EXPECT_FALSE(zent_is_indexing());
    EXPECT_TRUE(zent_is_index_ready());
    EXPECT_EQ(zent_indexed_file_count(), count);
    EXPECT_TRUE(isInstalled(volume.path(report)));
    // Another request (files only) has no cache: the index is cleared.
    EXPECT_FALSE(zent_load_cached_index(drive.c_str(), false, false));
    EXPECT_TRUE(installedPaths().empty());
    EXPECT_FALSE(zent_is_index_ready());
}

TEST_F(IndexingExports, TheLastOfTwoQuickStartsWins) {
    // Files only or with folders: the folder record shows whose result stayed.
    for (int round = 0; round < 8; ++round) {
        // Without this, the cache of an earlier round could satisfy a start at once, and there
        // would be no two jobs to race.
        std::filesystem::remove_all(session.cache.folder());
        const bool lastWithFolders = round % 2 == 0;
        ASSERT_TRUE(zent_start_indexing(drive.c_str(), !lastWithFolders, false));
        ASSERT_TRUE(zent_start_indexing(drive.c_str(), lastWithFolders, false));
        ASSERT_TRUE(indexingThreadsEnded());
        EXPECT_FALSE(zent_is_indexing());
        EXPECT_TRUE(zent_is_index_ready());
        // In round 0 the first start wants files only and the second wants folders, so Docs must
        // be installed; in round 1 it is the reverse and Docs must be absent.
        EXPECT_EQ(isInstalled(volume.path(docs)), lastWithFolders) << "round " << round;
        EXPECT_EQ(engineState().includeDirectories.load(), lastWithFolders);
        EXPECT_EQ(zent_indexed_file_count(), static_cast<int64_t>(installedPaths().size()));
    }
}

TEST_F(IndexingExports, UnloadDuringAJobLeavesNothingInstalled) {
    for (int round = 0; round < 8; ++round) {
        ASSERT_TRUE(zent_start_indexing(drive.c_str(), true, false));
        // No wait before this call: the job may be at any stage, and whatever it finishes later
        // must not be installed.
        ASSERT_TRUE(zent_unload_index());
        ASSERT_TRUE(indexingThreadsEnded());
        EXPECT_FALSE(zent_is_indexing());
        EXPECT_FALSE(zent_is_index_ready());
        EXPECT_EQ(zent_indexed_file_count(), 0);
        EXPECT_TRUE(installedPaths().empty());
        // The job may still have written a cache, which would let the next round's start resume
        // instead of running a job.
        std::filesystem::remove_all(session.cache.folder());
    }
}

TEST_F(IndexingExports, FailedBuildReportsTheIndexersTextAndClearsReadiness) {
    volume.fail(Operation::enumerate, 5);
    // The start itself succeeds, because the enumeration fails later, inside the job; the failure
    // shows only in the state and the error text.
    ASSERT_TRUE(zent_start_indexing(drive.c_str(), true, false));
    ASSERT_TRUE(indexingThreadsEnded());
    EXPECT_FALSE(zent_is_indexing());
    EXPECT_FALSE(zent_is_index_ready());
    EXPECT_EQ(zent_indexed_file_count(), 0);
    // rfind with position 0 matches only at the start of the text. Code 5 is printed as eight hex
    // digits, and what follows it is not compared.
    EXPECT_EQ(std::string(zent_last_error()).rfind("MFT enumeration failed during DeviceIoControl call. (0x00000005", 0),
              0u)
        << zent_last_error();
}

TEST_F(IndexingExports, FailingRebuildAfterACacheInstallKeepsTheCachedRecords) {
    // Without a journal the cache cannot resume, so a start rebuilds.
    volume.deactivateJournal();
    // Makes the indexer unable to create a journal again, so the build succeeds but its cache has
    // no journal to resume from.
    volume.fail(Operation::createJournal, 5);
    build();
    const int64_t count = zent_indexed_file_count();

    // Set only now, since the first build needs a working enumeration to fill the cache.
    volume.fail(Operation::enumerate, 5);
    ASSERT_TRUE(zent_start_indexing(drive.c_str(), true, false));
    // Checked before the wait: the cached records already answer while the rebuild runs. The same
    // checks after it show that the failure did not take them away.
    EXPECT_TRUE(zent_is_index_ready());
    ASSERT_TRUE(indexingThreadsEnded());
    EXPECT_FALSE(zent_is_indexing());
    EXPECT_TRUE(zent_is_index_ready());
    EXPECT_EQ(zent_indexed_file_count(), count);
    EXPECT_TRUE(isInstalled(volume.path(report)));
    // Proves that the rebuild really ran and failed, rather than never having started.
    EXPECT_NE(std::string(zent_last_error()).find("MFT enumeration failed"), std::string::npos);
}

TEST_F(IndexingExports, ScanMftListsTheVolumesFilesWithoutTouchingTheIndex) {
    char* json = scan_mft(drive.c_str());
    ASSERT_NE(json, nullptr) << zent_last_error();
    // Only the two files are listed, in the order they were created; the folders that hold them
    // are left out. The whole text is compared, so key order and spacing count too.
    const std::string expected = "[{\"name\":\"report.txt\",\"path\":\"" + escapedPath(volume.path(report)) +
                                 "\",\"isDirectory\":false},{\"name\":\"notes.md\",\"path\":\"" +
                                 escapedPath(volume.path(notes)) + "\",\"isDirectory\":false}]";
    EXPECT_EQ(std::string(json), expected);
    // The returned text belongs to the caller and goes back through the library's own free
    // function.
    zent_free_string(json);
    EXPECT_TRUE(installedPaths().empty());
    EXPECT_FALSE(zent_is_index_ready());
}

TEST(ScanMft, UnopenableDriveGivesNullAndTheVolumeMessage) {
    // This test has no fixture and so no simulated volume to open. The check below stops at the
    // 0x, leaving the error code open.
    EXPECT_EQ(scan_mft("Q"), nullptr);
    EXPECT_EQ(std::string(zent_last_error()).rfind("Unable to open volume. Run as administrator and ensure the "
                                                   "target drive is NTFS. (0x",
                                                   0),
              0u)
        << zent_last_error();
}

}  // namespace
