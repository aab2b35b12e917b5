// Short-lived pools of worker threads for the duplicate scan. A pool shares
// one atomic next-item counter; each thread checks the scan's cancel flag
// before taking an item, so a cancel ends every pool within one item per
// thread. Every item taken counts as scanned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "engine/duplicates/duplicate_scan.h"
#include "platform/processors.h"

// Threads for items work items: one fewer than the usable processors on small
// machines, two fewer on larger ones, 3 when the count is unknown, never more
// than the items and never fewer than one.
size_t workerCount(size_t items, unsigned hardwareThreads = static_cast<unsigned>(usableProcessors()));

// Runs process(i) for every i below items on workerCount(items) threads and
// joins them; process returns how many files item i stood for (an item may be
// a batch), which is added to scannedFiles. Throws std::system_error when a
// thread cannot be started, after the threads already started have stopped.
void runWorkerPool(size_t items, const std::function<uint64_t(size_t)>& process);

struct ParallelHashes {
    std::vector<uint64_t> hashes;
    // One byte per slot (not vector<bool>): threads write neighbouring slots at
    // once. 0 where the file failed or was never reached.
    std::vector<char> succeeded;
};

// hash(file, out) for each file on a pool; slot i holds file i's result.
ParallelHashes forEachInParallel(const std::vector<DuplicateFile>& files,
                                 bool (*hash)(const DuplicateFile&, uint64_t&));
// hash(i, out) for each i below items, the same way.
ParallelHashes forEachInParallel(size_t items, const std::function<bool(size_t, uint64_t&)>& hash);

// Lets a test act when a pool starts its threads (threadIndex 0 is a pool's
// first) or make thread creation fail; null restores std::thread.
using ThreadStarter = std::thread (*)(std::function<void()> body, size_t threadIndex);
void setThreadStarterForTesting(ThreadStarter starter);
