// The duplicate finder while a folder on the way to a file is swapped for a
// link to a folder outside the drive that holds a true copy: two files of
// the drive whose bytes differ are never grouped, whether the swap comes
// just before each open (a hook, no timing) or from a racing thread for a
// fixed number of scans.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/duplicates/find_duplicates.h"
#include "platform/file_reader.h"
#include "platform/handle_walk.h"
#include "tests/duplicates/scan_tree.h"
#include "tests/support/posix/swapped_folder.h"
#include "tests/support/temp_tree.h"

namespace {

constexpr size_t fileSize = 200 * 1024;

struct SwapScan {
    ScanTree scan;
    TempTree outside{u'U'};
    SwappedFolder sub{scan.tree.nativePath("swap/sub"), outside.nativePath()};

    SwapScan() {
        scan.file("dupA.bin", patternBytes(fileSize, 1));
        scan.file("swap/sub/copy.bin", patternBytes(fileSize, 2));
        outside.writeFile("copy.bin", patternBytes(fileSize, 1));
        scan.install();
    }
};

size_t groups() { return findDuplicates(clampDuplicateLimits(1, 10, 10)).size(); }

SwapScan* swapping = nullptr;

TEST(DuplicateSwap, ALinkSwappedInBeforeEachOpenNeverMakesAGroup) {
    for (bool perComponent : {false, true}) {
        setPerComponentWalkForTesting(perComponent);
        SwapScan swap;
        EXPECT_EQ(groups(), 0u);
        swapping = &swap;
        setReaderOpenHookForTesting([](std::u16string_view) {
            if (!swapping->sub.swapped()) swapping->sub.swap();
        });
        EXPECT_EQ(groups(), 0u);
        setReaderOpenHookForTesting(nullptr);
        swapping = nullptr;
    }
    setPerComponentWalkForTesting(false);
}

TEST(DuplicateSwap, ARacingSwapNeverGroupsFilesThatDiffer) {
    SwapScan swap;
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop.load()) swap.sub.swap();
    });
    size_t found = 0;
    for (int round = 0; round < 300; ++round) found += groups();
    stop.store(true);
    swapper.join();
    EXPECT_EQ(found, 0u);
}

}  // namespace
