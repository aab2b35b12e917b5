/*
 * Splits a scan into numbered chunks that the calling thread and a process-wide pool of detached
 * threads claim from one atomic counter. runChunks publishes a Job from its own stack under the
 * pool's lock, raises round and wakes the threads, then works as worker 0 and waits until its
 * helpers have finished. The first exception recorded stops further claims and is rethrown on the
 * caller.
 */
#include "engine/search/search_workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/processors.h"

namespace {

std::atomic<size_t>& workersForTesting() {
    static std::atomic<size_t> workers{0};
    return workers;
}

std::atomic<size_t>& chunkRecordsForTesting() {
    static std::atomic<size_t> records{0};
    return records;
}

std::atomic<void (*)(size_t)>& chunkHook() {
    static std::atomic<void (*)(size_t)> hook{nullptr};
    return hook;
}

void startChunk(const std::function<void(size_t, size_t)>& scan, size_t chunk, size_t worker) {
    if (const auto hook = chunkHook().load()) hook(chunk);
    scan(chunk, worker);
}

// One scan at a time runs on the pool; its threads take chunks from next.
struct Job {
    const std::function<void(size_t, size_t)>* scan = nullptr;
    size_t chunks = 0;
    std::atomic<size_t> next{0};
    size_t helpers = 0;  // pool threads taking part (1 .. helpers)
    // Counts helpers that have left take, not chunks; guarded by Pool::lock, as is failure.
    size_t finished = 0;
    std::exception_ptr failure;
};

// Never destroyed: its threads wait for work until the process ends, and
// joining them from a static destructor could hang a library unload.
struct Pool {
    std::mutex busy;  // held by the scan that uses the threads
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable done;
    size_t threads = 0;
    // Goes up once per job, so a thread ignores spurious wakes and takes no job twice.
    uint64_t round = 0;
    Job* job = nullptr;

    void take(Job& work, size_t worker) {
        try {
            // With 3 chunks and 2 threads, claims 0 to 2 run and claims 3 and 4 end the two loops.
            for (size_t chunk = work.next.fetch_add(1); chunk < work.chunks; chunk = work.next.fetch_add(1)) {
                startChunk(*work.scan, chunk, worker);
            }
        } catch (...) {
            std::lock_guard guard(lock);
            if (!work.failure) work.failure = std::current_exception();
            // Later claims now start at chunks, so the others stop after the chunk in hand.
            work.next.store(work.chunks);
        }
    }

    void serve(size_t worker) {
        // Rounds of published jobs start at 1, so a new thread that first gets the lock after
        // publication still joins.
        uint64_t seen = 0;
        for (;;) {
            Job* work = nullptr;
            {
                std::unique_lock guard(lock);
                wake.wait(guard, [&] { return round != seen; });
                seen = round;
                // runChunks does not wait for threads above helpers, so they must not touch a job
                // that lives on its stack.
                if (job == nullptr || worker > job->helpers) continue;
                work = job;
            }
            take(*work, worker);
            {
                std::lock_guard guard(lock);
                // The last use of the job: once the lock is released, runChunks may return and
                // destroy it.
                ++work->finished;
            }
            done.notify_all();
        }
    }

    // Starts threads until there are wanted; returns how many there are.
    size_t grow(size_t wanted) {
        std::lock_guard guard(lock);
        while (threads < wanted) {
            try {
                std::thread(&Pool::serve, this, threads + 1).detach();
            } catch (const std::system_error&) {
                // The scan makes do with the threads that did start.
                break;
            }
            ++threads;
        }
        return threads;
    }
};

Pool& pool() {
    static Pool* const shared = new Pool;
    return *shared;
}

void runOnCaller(size_t chunks, const std::function<void(size_t, size_t)>& scan) {
    for (size_t chunk = 0; chunk < chunks; ++chunk) startChunk(scan, chunk, 0);
}

}  // namespace

size_t searchWorkers() {
    if (const size_t fixed = workersForTesting().load()) return fixed;
    return usableProcessors();
}

size_t searchChunks(size_t items, size_t workers, size_t minimum, size_t most) {
    // With fixed at 100, 199 items make 1 chunk and 250 make 3, the last one short.
    if (const size_t fixed = chunkRecordsForTesting().load()) return items < 2 * fixed ? 1 : (items + fixed - 1) / fixed;
    if (workers <= 1 || items < 2 * minimum) return 1;
    return std::max<size_t>(1, std::min(most, items / minimum));
}

void setSearchWorkersForTesting(size_t workers, size_t chunkRecords) {
    workersForTesting().store(workers);
    chunkRecordsForTesting().store(chunkRecords);
}

void setChunkHookForTesting(void (*hook)(size_t)) { chunkHook().store(hook); }

void runChunks(size_t chunks, size_t workers, const std::function<void(size_t, size_t)>& scan) {
    workers = std::min(workers, chunks);
    Pool& threads = pool();
    std::unique_lock busy(threads.busy, std::defer_lock);
    if (workers <= 1 || !busy.try_lock()) {
        runOnCaller(chunks, scan);
        return;
    }
    // An earlier scan may have left more threads than this one wants, and a failed start leaves
    // fewer.
    const size_t helpers = std::min(threads.grow(workers - 1), workers - 1);
    Job job;
    job.scan = &scan;
    job.chunks = chunks;
    job.helpers = helpers;
    {
        std::lock_guard guard(threads.lock);
        threads.job = &job;
        ++threads.round;
    }
    threads.wake.notify_all();
    threads.take(job, 0);
    {
        std::unique_lock guard(threads.lock);
        // Also needed after a failure, since helpers may still be using job and scan.
        threads.done.wait(guard, [&] { return job.finished == helpers; });
        threads.job = nullptr;
    }
    if (job.failure) std::rethrow_exception(job.failure);
}
