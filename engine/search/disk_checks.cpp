/*
 * Answers a numbered run of yes/no checks on a pool of threads and hands the answers to the caller
 * in order. Workers draw item numbers from a shared counter and store each answer in its own slot;
 * the calling thread walks the slots from 0 up and sleeps where one is still unknown. One stop
 * flag ends both sides, and the pool is joined before the locals it shares go away.
 */
#include "engine/search/disk_checks.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/processors.h"

namespace {

std::atomic<size_t>& threadsForTesting() {
    static std::atomic<size_t> threads{0};
    return threads;
}

enum Answer : unsigned char { unknown, passed, failed };

}  // namespace

size_t diskCheckThreads() {
    if (const size_t fixed = threadsForTesting().load()) return fixed;
    return std::clamp<size_t>(usableProcessors(), 1, 8);
}

void setDiskCheckThreadsForTesting(size_t threads) { threadsForTesting().store(threads); }

void checkInOrder(size_t items, const std::function<bool(size_t, const std::atomic<bool>& stop)>& check,
                  const std::function<bool(size_t, bool)>& take) {
    std::atomic<bool> stop{false};
    const size_t threads = std::min(diskCheckThreads(), items);
    if (threads <= 1) {
        for (size_t i = 0; i < items; ++i) {
            if (!take(i, check(i, stop))) return;
        }
        return;
    }
    const std::unique_ptr<std::atomic<unsigned char>[]> answers(new std::atomic<unsigned char>[items]);
    for (size_t i = 0; i < items; ++i) answers[i].store(unknown, std::memory_order_relaxed);
    std::atomic<size_t> next{0};
    std::mutex lock;
    std::condition_variable answered;
    auto work = [&] {
        for (;;) {
            if (stop.load(std::memory_order_relaxed)) return;
            // Each item goes to exactly one worker; the counter runs past items by up to one per
            // worker, hence the test below.
            const size_t i = next.fetch_add(1);
            if (i >= items) return;
            const bool answer = check(i, stop);
            {
                // The waiter tests the slot under this lock. Stored without it, an answer could
                // land between that test and the sleep, and its wake-up would be lost.
                std::lock_guard guard(lock);
                answers[i].store(answer ? passed : failed, std::memory_order_release);
            }
            answered.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (size_t t = 0; t < threads; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // the threads that started (or the caller) do the rest
        }
    }
    if (pool.empty()) {
        work();
    }
    for (size_t i = 0; i < items; ++i) {
        unsigned char answer = answers[i].load(std::memory_order_acquire);
        if (answer == unknown) {
            std::unique_lock guard(lock);
            answered.wait(guard, [&] { return (answer = answers[i].load(std::memory_order_acquire)) != unknown; });
        }
        if (!take(i, answer == passed)) break;
    }
    // The workers hold references to this function's locals, so they must be joined before it
    // returns.
    stop.store(true);
    for (std::thread& thread : pool) thread.join();
}
