/*
 * Spreads numbered work items over threads that live for one call. The hashing entry points wrap
 * their callback and hand it to runWorkerPool, which sizes the pool and starts each thread through
 * a replaceable starter. The threads share counters on the caller's stack as well as the scan's
 * cancel flag and file count, so the call leaves only after joining them.
 */
#include "engine/duplicates/worker_pool.h"

#include <atomic>

#include "engine/duplicates/file_hashes.h"

namespace {

std::atomic<ThreadStarter>& threadStarter() {
    static std::atomic<ThreadStarter> starter{nullptr};
    return starter;
}

std::thread startThread(std::function<void()> body, size_t threadIndex) {
    const ThreadStarter starter = threadStarter().load();
    return starter ? starter(std::move(body), threadIndex) : std::thread(std::move(body));
}

}  // namespace

size_t workerCount(size_t items, unsigned hardwareThreads) {
    if (items == 0) return 1;
    size_t pool = 3;
    if (hardwareThreads != 0) {
        // 4 processors give 3 threads and 8 give 6; a single one gives 0, which the next line
        // lifts to 1.
        pool = hardwareThreads <= 4 ? hardwareThreads - 1 : hardwareThreads - 2;
        if (pool < 1) pool = 1;
    }
    if (items < pool) pool = items;
    return pool < 1 ? 1 : pool;
}

void runWorkerPool(size_t items, const std::function<uint64_t(size_t)>& process) {
    DuplicateScan& scan = duplicateScan();
    std::atomic<size_t> next{0};
    std::atomic<bool> abandoned{false};
    auto work = [&] {
        for (;;) {
            if (scan.cancelRequested.load(std::memory_order_relaxed) || abandoned.load(std::memory_order_relaxed)) {
                break;
            }
            const size_t item = next.fetch_add(1);
            if (item >= items) break;
            scan.scannedFiles.fetch_add(process(item));
        }
        returnThreadBuffers();
    };
    const size_t count = workerCount(items);
    std::vector<std::thread> threads;
    // Room is made before any thread runs: a push_back that failed to allocate would destroy a
    // joinable std::thread, which ends the process.
    threads.reserve(count);
    try {
        for (size_t i = 0; i < count; ++i) threads.push_back(startThread(work, i));
    } catch (...) {
        // The threads already running share this frame's counters: stop and
        // join them before the failure leaves.
        abandoned = true;
        for (std::thread& thread : threads) thread.join();
        throw;
    }
    for (std::thread& thread : threads) thread.join();
}

ParallelHashes forEachInParallel(const std::vector<DuplicateFile>& files,
                                 bool (*hash)(const DuplicateFile&, uint64_t&)) {
    return forEachInParallel(files.size(), [&](size_t i, uint64_t& value) { return hash(files[i], value); });
}

ParallelHashes forEachInParallel(size_t items, const std::function<bool(size_t, uint64_t&)>& hash) {
    ParallelHashes result;
    result.hashes.assign(items, 0);
    result.succeeded.assign(items, 0);
    runWorkerPool(items, [&](size_t i) {
        uint64_t value = 0;
        if (hash(i, value)) {
            // No lock is needed, as only the thread that drew i writes slot i and the caller reads
            // after the join.
            result.hashes[i] = value;
            result.succeeded[i] = 1;
        }
        // A file whose hash failed still counts as scanned.
        return 1;
    });
    return result;
}

void setThreadStarterForTesting(ThreadStarter starter) { threadStarter() = starter; }
