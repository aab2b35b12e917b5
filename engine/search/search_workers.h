// The threads that scan the index for a search. They are started the first
// time a search asks for them and then wait for the next one, so a search
// while the user types pays no thread start-up.
#pragma once

#include <cstddef>
#include <functional>

// Threads a scan uses, the caller's included: the hardware's threads, 1
// where there is one core or the count is unknown.
size_t searchWorkers();
// Chunks for a scan of items items (records, or units of the name column)
// on workers threads: at least minimum items each, and no more than most
// chunks (a ranked scan keeps its best rows per chunk, so it wants few); a
// scan of fewer than two chunks' worth runs on the caller alone.
size_t searchChunks(size_t items, size_t workers, size_t minimum, size_t most);
// Lets a test fix the worker count and the items per chunk; 0 restores a
// default.
void setSearchWorkersForTesting(size_t workers, size_t chunkRecords);

// Lets a test act as each chunk starts (on the thread that runs it); null
// removes the hook.
void setChunkHookForTesting(void (*hook)(size_t chunk));

// Runs scan(chunk, worker) for every chunk below chunks, taking the chunks
// in ascending order, on up to workers threads (worker 0 is the caller; a
// worker's index is below workers). Returns when every chunk has run. While
// another scan holds the threads, or when no thread can be started, the
// caller runs every chunk itself.
void runChunks(size_t chunks, size_t workers, const std::function<void(size_t chunk, size_t worker)>& scan);
