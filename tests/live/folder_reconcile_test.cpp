// Reconciling the records of a walked tree with a scan of it: whatever order
// the records are in (a walk's, or any other after live changes), and in
// folders small and large, the result equals a fresh walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/index_install.h"
#include "engine/indexing/volume_walk.h"
#include "engine/live/folder_reconcile.h"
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

}  // namespace
