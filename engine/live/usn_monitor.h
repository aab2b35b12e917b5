// Live updates: a thread per started monitor reads the volume's change
// journal from the position captured at indexing time and applies each batch
// to the installed index. It runs while liveGeneration holds the value its
// start produced; any start, load or unload (or a newer monitor) ends it.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/work_ticket.h"

struct LiveSession;
struct FollowedDrive;

// Does nothing unless journalId is not 0 and nextUsn is above 0.
void startLiveUpdates(char16_t driveLetter, uint64_t journalId, int64_t nextUsn);

// The same for one drive of a session, which receives the position after
// each applied batch and saves the changes. In an all-drives session the
// batch reaches only this drive's (tagged) records. When the journal was
// replaced or its position overwritten, the index is built again in the
// background (the installed one stays searchable meanwhile). False when
// drive has no journal or nextUsn is not above 0.
bool startJournalMonitor(const std::shared_ptr<LiveSession>& session, FollowedDrive& drive, int64_t nextUsn);

// The monitor's body, run on its own thread by startLiveUpdates.
void liveMonitorThread(char16_t driveLetter, uint64_t journalId, int64_t startUsn, WorkTicket ticket);
