// Live updates: a thread per started monitor reads the volume's change
// journal from the position captured at indexing time and applies each batch
// to the installed index. It runs while liveGeneration holds the value its
// start produced; any start, load or unload (or a newer monitor) ends it.
#pragma once

#include <cstdint>
#include <memory>

struct LiveSession;

// Does nothing unless journalId is not 0 and nextUsn is above 0.
void startLiveUpdates(char16_t driveLetter, uint64_t journalId, int64_t nextUsn);

// The same within a session, which receives the position after each applied
// batch and saves the changes. When the journal was replaced or its position
// overwritten, the drive is indexed again in the background (the installed
// index stays searchable meanwhile). False when the conditions above fail.
bool startJournalMonitor(const std::shared_ptr<LiveSession>& session, char16_t driveLetter, uint64_t journalId,
                         int64_t nextUsn);

// The monitor's body, run on its own thread by startLiveUpdates.
void liveMonitorThread(char16_t driveLetter, uint64_t journalId, int64_t startUsn, uint64_t generation);
