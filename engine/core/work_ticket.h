// What a worker (an indexer, a content read, a live monitor) is handed by the
// one that started it: whether newer work has superseded it, and where its
// progress goes. Workers ask the ticket and never the engine's state, so the
// caller decides which counter cancels them and whether anyone watches.
#pragma once

#include <atomic>
#include <cstdint>

struct WorkTicket {
    // The counter that newer work advances, and its value when this work
    // began; no counter: never superseded.
    const std::atomic<uint64_t>* generation = nullptr;
    uint64_t startedAt = 0;
    // Where a running count goes; none: not reported.
    std::atomic<int64_t>* progress = nullptr;

    bool superseded() const { return generation != nullptr && generation->load() != startedAt; }
    void reportProgress(int64_t count) const {
        if (progress != nullptr) progress->store(count);
    }
};

// Tickets of the engine's own counters. generation 0 stands for work that
// is never superseded. An indexing ticket reports to the indexed-file count.
WorkTicket indexingTicket(uint64_t generation);
WorkTicket searchTicket(uint64_t generation);
WorkTicket liveTicket(uint64_t generation);
