// The walk over a tree that changes under it: folders vanish between being
// found and being listed, entries change type, files come and go. Every walk
// must finish, keep what did not change, and report nothing twice or made up.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/utf_text.h"
#include "engine/indexing/volume_walk.h"
#include "tests/support/temp_tree.h"

namespace fs = std::filesystem;

namespace {

// Cycles through four folders, d0 to d3: number 6 gives churn/d2.
fs::path churnFolder(const TempTree& tree, unsigned number) {
    std::string relative = "churn/d";
    relative += std::to_string(number % 4);
    return tree.nativePath(relative);
}

void churn(const TempTree& tree, const std::atomic<bool>& stop) {
    // The error_code overloads report failure without throwing; an exception leaving this thread's
    // function would end the whole test program.
    std::error_code ignored;
    for (unsigned round = 0; !stop; ++round) {
        const fs::path folder = churnFolder(tree, round);
        fs::create_directories(folder / "x" / "y", ignored);
        // Counts the digit up in place, f0 to f7; each temporary stream closes at once and leaves
        // an empty file.
        for (char name[] = "f0"; name[1] < '8'; ++name[1]) std::ofstream(folder / "x" / "y" / name);
        // Removes the folder two places on: round 0 fills d0 and removes d2, round 2 fills d2 and
        // removes d0.
        fs::remove_all(churnFolder(tree, round + 2), ignored);
        // The same name as a folder, then as a file.
        const fs::path swap = tree.nativePath("churn/swap");
        // Must go first, since neither a folder nor a file can be made over the other kind.
        fs::remove_all(swap, ignored);
        if (round % 2 == 0) fs::create_directories(swap / "inner", ignored);
        else std::ofstream(swap) << "now a file";
    }
}

// Below churn only the characters are checked, so a new name in churn() may need its letters added
// here.
bool isKnown(const std::string& relative) {
    if (relative.rfind("keep", 0) == 0) return true;
    return relative.rfind("churn", 0) == 0 &&
           relative.find_first_not_of("churndxyfswapine0123456789/") == std::string::npos;
}

TEST(WalkFaults, TreeChangingDuringTheWalk) {
    TempTree tree;
    std::vector<std::string> kept = {"keep", "keep/sub"};
    for (int i = 0; i < 40; ++i) {
        const std::string file = (i % 2 ? "keep/sub/k" : "keep/k") + std::to_string(i);
        tree.writeFile(file, "x");
        kept.push_back(file);
    }
    tree.makeFolder("churn");

    std::atomic<bool> stop{false};
    std::thread changer(churn, std::cref(tree), std::cref(stop));
    for (int walk = 0; walk < 30; ++walk) {
        FileIndex index;
        // Starts true so that the check below shows the walk itself cleared it.
        bool cancelled = true;
        std::string error;
        ASSERT_TRUE(indexFolderWalk(tree.engineRoot(), index, true, WorkTicket{}, cancelled, error)) << error;
        EXPECT_FALSE(cancelled);

        std::set<std::string> seen;
        for (const FileRecord& record : index.records) {
            // The names compared below have no leading separator, so engineRoot() has to end with
            // one.
            std::string relative = wideToUtf8(std::u16string_view(record.path).substr(tree.engineRoot().size()));
            std::replace(relative.begin(), relative.end(), '\\', '/');
            EXPECT_TRUE(isKnown(relative)) << relative;
            EXPECT_TRUE(seen.insert(relative).second) << "twice: " << relative;
        }
        for (const std::string& path : kept) EXPECT_EQ(seen.count(path), 1u) << "walk " << walk << " lost " << path;
    }
    // Set before the join, as churn() loops until it sees this.
    stop = true;
    changer.join();
}

}  // namespace
