// What follows the installed index once it is installed: one session per
// start, load or finished indexing job, shared by the monitors it starts (a
// journal monitor for an NTFS drive read from its MFT, a folder watcher per
// walked drive). The monitors run while liveGeneration equals the session's
// generation, mark the session changed when they change the index, and the
// session writes the cache back: at most every five minutes while changes
// arrive, and when the next start, load or unload replaces it.
//
// The saved journal position of each drive is the one after the last batch
// applied to the index (appliedUsn, written under the exclusive indexLock
// with the batch and read under the shared lock with the snapshot), never
// beyond it. An all-drives session saves each drive to its own file.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "engine/core/work_ticket.h"
#include "engine/index/indexed_drive.h"

// One drive of the session's index. Set up before the monitors start.
struct FollowedDrive {
    char16_t letter = u'C';
    uint64_t rootReference = 0;  // the volume's own; 0 for a walked drive
    uint64_t journalId = 0;      // 0 when no journal follows the drive
    std::atomic<int64_t> appliedUsn{0};
};

struct LiveSession {
    // Superseded by the next start, load, unload or session.
    WorkTicket ticket;
    // The request, which names the cache file.
    char16_t driveLetter = u'C';
    bool includeDirectories = false;
    bool allDrives = false;
    // Every drive of the index: one for a single drive, each NTFS drive of
    // an all-drives index (whose references carry their drive's tag).
    std::deque<FollowedDrive> drives;

    std::atomic<bool> changed{false};
    // Walked drives still reconciling with the disk after a load.
    std::atomic<int> catchingUp{0};

    std::mutex saveLock;  // one save at a time; never held with indexLock
    std::chrono::steady_clock::time_point lastSave = std::chrono::steady_clock::now();
};

// A new session for the request, with a fresh liveGeneration (which stops
// every monitor of the previous one). The caller holds controlLock.
std::shared_ptr<LiveSession> beginLiveSession(char16_t driveLetter, bool includeDirectories, bool allDrives);

// The session the last start, load or job began; null after an unload. The
// caller holds controlLock.
std::shared_ptr<LiveSession>& currentLiveSession();

bool sessionCurrent(const LiveSession& session);

// Writes the installed index to the session's cache file when the session
// changed it since the last save and is still current. Takes indexLock
// shared for the snapshot only; the write happens after releasing it.
// What failed, or empty when the save succeeded or was not needed.
std::string saveLiveChanges(LiveSession& session);

// After a monitor changed the index: a save when the last one is five
// minutes old.
void noteLiveChange(LiveSession& session);

// Called by idle monitors: changes that waited five minutes are saved even
// when no further change comes to trigger it. A failed save becomes the
// last error while the session is current.
void saveIfDue(LiveSession& session);

// Five minutes unless a test shortens it.
void setLiveSaveInterval(std::chrono::milliseconds interval);

// A walked drive finished reconciling after a load: the last one to finish
// ends the "indexing with a cache installed" state.
void finishCatchingUp(LiveSession& session);

// Monitor threads, superseded ones included, counted from just before their
// start until their body returns: nothing waits for them, but a test must not
// change what they read (the environment, its folders) while one runs.
void monitorStarting();
// At the top of a monitor thread's body; also undoes monitorStarting when
// the thread could not start.
struct MonitorRunning {
    MonitorRunning() = default;
    MonitorRunning(const MonitorRunning&) = delete;
    MonitorRunning& operator=(const MonitorRunning&) = delete;
    ~MonitorRunning();
};
int runningLiveMonitors();
