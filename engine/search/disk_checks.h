// The file system's answers for the rows a search copied out of the index
// (contents, unknown sizes and times), put by a small pool of threads so
// that several files are read at once, and taken in index order.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

// Threads that read for one search: the hardware's threads, at least 1 and
// at most 8 (more only queue on the disk).
size_t diskCheckThreads();
// Lets a test fix the number of reader threads; 0 restores the default.
void setDiskCheckThreadsForTesting(size_t threads);

// check(i, stop) answers item i on some pool thread; take(i, answer) gets the
// answers on the calling thread, in ascending i, and returns false to end
// early. check should return soon once stop is set: it is set when take
// ends the run, and the pool is joined before this returns. With one
// thread (or when no thread can be started) everything runs on the caller.
void checkInOrder(size_t items, const std::function<bool(size_t, const std::atomic<bool>& stop)>& check,
                  const std::function<bool(size_t, bool)>& take);
