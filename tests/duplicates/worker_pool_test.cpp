/*
 * Checks how many workers a pool gets, that each item's result lands in its own slot, and that a
 * failed thread start leaves cleanly. The progress counter and the thread starter are shared by
 * the process, so tests reset the one before use and the other afterwards.
 */
#include "engine/duplicates/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <system_error>

namespace {

TEST(WorkerPool, WorkerCountFollowsHardwareAndItems) {
    struct Case {
        size_t items;
        unsigned hardware;
        size_t expected;
    };
    // With plenty of items, 8 hardware threads give 6 workers and 16 give 14, while 0, an unknown
    // count, gives 3. The item count caps the result, so {2, 0} gives 2, but it never falls below
    // 1.
    const Case cases[] = {
        {0, 16, 1}, {100, 0, 3}, {100, 1, 1}, {100, 2, 1}, {100, 3, 2}, {100, 4, 3},
        {100, 5, 3}, {100, 8, 6}, {100, 16, 14}, {5, 16, 5}, {1, 8, 1}, {2, 0, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(workerCount(c.items, c.hardware), c.expected) << c.items << " " << c.hardware;
}

TEST(WorkerPool, ForEachInParallelFillsEverySlot) {
    std::vector<DuplicateFile> files(50);
    for (size_t i = 0; i < files.size(); ++i) files[i].size = i;
    duplicateScan().scannedFiles = 0;
    const ParallelHashes result = forEachInParallel(files, [](const DuplicateFile& file, uint64_t& hash) {
        hash = file.size * 3;
        return file.size % 7 != 0;  // every seventh fails
    });
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(result.succeeded[i] != 0, i % 7 != 0) << i;
        if (i % 7 != 0) {
            EXPECT_EQ(result.hashes[i], i * 3);
        }
    }
    // Items whose callback returned false count as scanned too.
    EXPECT_EQ(duplicateScan().scannedFiles.load(), files.size());
}

// When a thread of a pool cannot start, the ones already started are stopped
// and joined before the failure leaves, so nothing runs on a dead frame.
TEST(WorkerPool, ThreadStartFailureStopsStartedThreads) {
    // Index 0 fails before any thread runs; the last index fails with all the others started.
    for (const size_t failingThread : {size_t{0}, workerCount(1000) - 1}) {
        // Static, so that the starter lambda can read it without a capture.
        static std::atomic<size_t> failAt;
        failAt = failingThread;
        setThreadStarterForTesting([](std::function<void()> body, size_t index) {
            if (index == failAt) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            return std::thread(std::move(body));
        });
        std::atomic<size_t> processed{0};
        EXPECT_THROW(runWorkerPool(1000, [&](size_t) -> uint64_t { return ++processed, 1; }), std::system_error);
        if (failingThread == 0) {
            EXPECT_EQ(processed.load(), 0u);
        }
        setThreadStarterForTesting(nullptr);
    }
}

}  // namespace
