/*
 * Builds tickets that tie work to one of three generation counters, so advancing one counter
 * supersedes only the work started under it.
 */
#include "engine/core/work_ticket.h"

#include "engine/core/engine_state.h"

namespace {

WorkTicket ticketOf(const std::atomic<uint64_t>& counter, uint64_t generation) {
    WorkTicket ticket;
    if (generation != 0) ticket.generation = &counter;
    ticket.startedAt = generation;
    return ticket;
}

}  // namespace

WorkTicket indexingTicket(uint64_t generation) {
    WorkTicket ticket = ticketOf(engineState().indexGeneration, generation);
    // Set for generation 0 too: indexing that is never superseded still reports its progress.
    ticket.progress = &engineState().indexedFileCount;
    return ticket;
}

WorkTicket searchTicket(uint64_t generation) { return ticketOf(engineState().searchGeneration, generation); }

WorkTicket liveTicket(uint64_t generation) { return ticketOf(engineState().liveGeneration, generation); }
