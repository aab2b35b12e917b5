// A folder inside the tree being deleted is swapped for a link to a folder
// outside the drive, and back, while the delete runs: between the plan and
// each step (a hook, so every interleaving is met without timing) and from
// a racing thread for a fixed number of rounds. Permanently or to the trash,
// nothing outside changes in any round, and a success leaves nothing at the
// path. Both ways of walking (openat2 and per component) are held to it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "base/utf_text.h"
#include "engine/actions/removal_plan.h"
#include "include/kestrion.h"
#include "platform/handle_walk.h"
#include "tests/actions/tree_rows.h"
#include "tests/support/posix/swapped_folder.h"
#include "tests/support/private_trash.h"
#include "tests/support/temp_tree.h"

namespace fs = std::filesystem;

namespace {

const auto* const trashEnvironment = ::testing::AddGlobalTestEnvironment(new PrivateTrash);

// The outside folder holds the same names as the swapped one, so a removal
// by path through the link would find something to remove there.
struct SwapTrees {
    TempTree drive{u'T'};
    TempTree outside{u'U'};

    SwapTrees() {
        for (const char* name : {"f.txt", "deep/g.txt", "deep/h.txt"}) {
            outside.writeFile(name, "outside");
        }
        reset();
    }

    void reset() {
        std::error_code ignored;
        fs::remove_all(drive.nativePath("v"), ignored);
        for (const char* name : {"v/a.txt", "v/sub/f.txt", "v/sub/deep/g.txt", "v/sub/deep/h.txt"}) {
            drive.writeFile(name, "inside");
        }
    }

    SwappedFolder sub{drive.nativePath("v/sub"), outside.nativePath()};
};

SwapTrees* swapping = nullptr;
std::atomic<int> stepsToSwap{0};

// Swaps before the chosen step, and from then on before every other one.
void swapBeforeStep(std::u16string_view) {
    const int left = stepsToSwap.fetch_sub(1);
    if (left <= 0 && (left % 2 == 0)) swapping->sub.swap();
}

struct Target {
    const char* path;
    const char* native;
};

const Target targets[] = {
    {"T:\\v", "v"},
    {"T:\\v\\sub", "v/sub"},
    {"T:\\v\\sub\\f.txt", "v/sub/f.txt"},
    {"T:\\v\\sub\\deep", "v/sub/deep"},
};

void checkEveryInterleaving(bool perComponent) {
    setPerComponentWalkForTesting(perComponent);
    SwapTrees trees;
    swapping = &trees;
    const auto before = treeSnapshot(trees.outside.nativePath());
    setRemovalStepHookForTesting(swapBeforeStep);
    for (const Target& target : targets) {
        for (bool recycle : {false, true}) {
            for (int first = 0; first < 7; ++first) {
                SCOPED_TRACE(std::string(target.path) + (recycle ? " recycled" : " deleted") + ", swapped from step " +
                             std::to_string(first));
                trees.reset();
                stepsToSwap.store(first);
                const bool deleted = zent_delete_path(target.path, recycle);
                EXPECT_EQ(treeSnapshot(trees.outside.nativePath()), before);
                if (deleted) {
                    EXPECT_FALSE(fs::exists(fs::symlink_status(trees.drive.nativePath(target.native))));
                } else {
                    EXPECT_STRNE(zent_last_error(), "");
                }
                trees.sub.restore();
            }
        }
    }
    setRemovalStepHookForTesting(nullptr);
    setPerComponentWalkForTesting(false);
    swapping = nullptr;
}

TEST(DeleteSwap, AFolderSwappedForALinkBetweenThePlanAndAnyStepLeavesTheOutsideAlone) {
    checkEveryInterleaving(false);
}

TEST(DeleteSwap, ThePerComponentWalkHoldsTheSameWay) { checkEveryInterleaving(true); }

TEST(DeleteSwap, ARacingSwapNeverReachesOutsideTheDrive) {
    SwapTrees trees;
    const auto before = treeSnapshot(trees.outside.nativePath());
    constexpr int rounds = 150;
    for (bool recycle : {false, true}) {
        for (int round = 0; round < rounds; ++round) {
            std::atomic<bool> stop{false};
            std::thread swapper([&] {
                while (!stop.load()) trees.sub.swap();
            });
            const char* path = round % 3 == 0 ? "T:\\v\\sub" : "T:\\v";
            zent_delete_path(path, recycle);
            stop.store(true);
            swapper.join();
            ASSERT_EQ(treeSnapshot(trees.outside.nativePath()), before)
                << "round " << round << (recycle ? " recycled " : " deleted ") << path;
            trees.sub.restore();
            trees.reset();
        }
    }
}

}  // namespace
