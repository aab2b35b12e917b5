// Reconciling the records of a walked tree with a scan of it: whatever order
// the records are in (a walk's, or any other after live changes), and in
// folders small and large, the result equals a fresh walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/utf_text.h"
#include "engine/core/index_install.h"
#include "engine/index/record_details.h"
#include "engine/indexing/volume_walk.h"
#include "engine/live/folder_reconcile.h"
#include "platform/files.h"
#include "tests/support/temp_tree.h"

namespace {

std::vector<std::u16string> sortedPaths(const std::vector<FileRecord>& records) {
    std::vector<std::u16string> paths;
    for (const FileRecord& record : records) paths.push_back(record.path);
    std::sort(paths.begin(), paths.end());
    return paths;
}

FileIndex walk(const TempTree& tree) {
    FileIndex walked;
    bool cancelled = false;
    std::string error;
    EXPECT_TRUE(indexFolderWalk(tree.engineRoot(), walked, true, WorkTicket{}, cancelled, error)) << error;
    return walked;
}

TEST(FolderReconcile, ARootScanEndsEqualToAFreshWalkInAnyRecordOrder) {
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "records reversed" : "records in walk order");
        TempTree tree;
        for (int i = 0; i < 100; ++i) tree.writeFile("big/f" + std::to_string(i) + ".txt");
        tree.writeFile("small/a.txt");
        tree.writeFile("small/deep/b.txt");
        tree.writeFile("top.txt");
        FileIndex walked = walk(tree);
        if (reversed) std::reverse(walked.records.begin(), walked.records.end());
        InstalledIndex installed;
        installIndex(installed, std::move(walked));

        // A large folder and a small one change; a folder moves with its contents.
        tree.remove("big/f7.txt");
        tree.remove("big/f50.txt");
        tree.writeFile("big/new.txt");
        tree.remove("small/a.txt");
        std::filesystem::rename(tree.nativePath("small"), tree.nativePath("moved"));
        tree.writeFile("added/c.txt");

        const std::vector<FolderScan> scans{scanFolder({tree.engineRoot(), true})};
        EXPECT_TRUE(reconcileScans(installed, tree.engineRoot(), scans, true));
        EXPECT_EQ(sortedPaths(installedRecords(installed)), sortedPaths(walk(tree).records));
        // Again with nothing changed: nothing to do.
        EXPECT_FALSE(reconcileScans(installed, tree.engineRoot(), {scanFolder({tree.engineRoot(), true})}, true));
    }
}

// A folder's change names the folder; its listing then carries the files'
// sizes and times, and a file that grew keeps its record with the new
// values, as the folder itself takes its own new times.
TEST(FolderReconcile, AFileThatGrewGetsTheListedSizeAndTimes) {
    TempTree tree;
    tree.writeFile("docs/grown.txt", "x");
    tree.writeFile("docs/same.txt", "x");
    InstalledIndex installed;
    installIndex(installed, walk(tree));
    const std::vector<FileRecord> before = installedRecords(installed);

    tree.writeFile("docs/grown.txt", std::string(5000, 'y'));
    // The folder's own times, as a change of its entries moves them (mingw's
    // library cannot set a folder's time; there the folder keeps its own).
    std::error_code unset;
    std::filesystem::last_write_time(tree.nativePath("docs"),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 20),
                                     unset);
    FileAttributes folderDisk;
    ASSERT_TRUE(readFileAttributes(tree.enginePath("docs"), folderDisk));
    FileRecord folderExpected;
    setRecordDetails(folderExpected, 0, folderDisk.creationTime, folderDisk.lastWriteTime);
    const std::vector<FolderScan> scans{scanFolder({tree.enginePath("docs"), false})};
    FileAttributes disk;
    ASSERT_TRUE(readFileAttributes(tree.enginePath("docs/grown.txt"), disk));
    EXPECT_TRUE(reconcileScans(installed, tree.engineRoot(), scans, true));
    FileRecord expected;
    setRecordDetails(expected, disk.size, disk.creationTime, disk.lastWriteTime);
    const std::vector<FileRecord> after = installedRecords(installed);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(wideToUtf8(after[i].path));
        EXPECT_EQ(after[i].fileReference, before[i].fileReference);
        EXPECT_EQ(after[i].path, before[i].path);
        if (after[i].path == tree.enginePath("docs")) {
            EXPECT_EQ(after[i].modifiedUnix, folderExpected.modifiedUnix);
            if (!unset) {
                EXPECT_NE(after[i].modifiedUnix, before[i].modifiedUnix);
            }
            continue;
        }
        if (after[i].path != tree.enginePath("docs/grown.txt")) {
            EXPECT_EQ(after[i].size, before[i].size);
            EXPECT_EQ(after[i].modifiedUnix, before[i].modifiedUnix);
            continue;
        }
        EXPECT_EQ(after[i].size, expected.size);
        EXPECT_EQ(after[i].createdUnix, expected.createdUnix);
        EXPECT_EQ(after[i].modifiedUnix, expected.modifiedUnix);
        EXPECT_EQ(after[i].changedUnix, expected.changedUnix);
    }
    EXPECT_FALSE(reconcileScans(installed, tree.engineRoot(), {scanFolder({tree.enginePath("docs"), false})}, true));
}

}  // namespace
