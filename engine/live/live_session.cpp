/*
 * Keeps the state that live monitors share and writes their index changes back to the cache.
 * beginLiveSession draws a new live ticket and puts the session in one process-wide slot, and
 * saving, error reporting and the end of catching up check that ticket before they touch engine
 * state. A monitor's change raises the changed flag, saveIfDue compares the time since the last
 * save with the interval, and saveLiveChanges copies the index and writes the copy.
 */
#include "engine/live/live_session.h"

#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/cache/drive_caches.h"
#include "engine/cache/index_cache.h"
#include "engine/core/engine_state.h"
#include "engine/core/errors.h"
#include "engine/core/index_views.h"
#include "engine/core/work_ticket.h"

namespace {

std::atomic<int64_t>& saveIntervalMs() {
    static std::atomic<int64_t> interval{5 * 60 * 1000};
    return interval;
}

std::atomic<int>& runningMonitors() {
    static std::atomic<int> count{0};
    return count;
}

}  // namespace

void monitorStarting() { runningMonitors().fetch_add(1); }

MonitorRunning::~MonitorRunning() { runningMonitors().fetch_sub(1); }

int runningLiveMonitors() { return runningMonitors().load(); }

std::shared_ptr<LiveSession> beginLiveSession(char16_t driveLetter, bool includeDirectories, bool allDrives) {
    auto session = std::make_shared<LiveSession>();
    // fetch_add returns the old value, so the ticket carries the number just stored: from 7, both
    // are 8.
    session->ticket = liveTicket(engineState().liveGeneration.fetch_add(1) + 1);
    session->driveLetter = driveLetter;
    session->includeDirectories = includeDirectories;
    session->allDrives = allDrives;
    currentLiveSession() = session;
    return session;
}

std::shared_ptr<LiveSession>& currentLiveSession() {
    // The slot is allocated once and not freed, so no destructor releases the session at process
    // exit.
    static std::shared_ptr<LiveSession>* session = new std::shared_ptr<LiveSession>();
    return *session;
}

bool sessionCurrent(const LiveSession& session) { return !session.ticket.superseded(); }

std::string saveLiveChanges(LiveSession& session) {
    std::lock_guard<std::mutex> saving(session.saveLock);
    if (!session.changed.load()) return {};
    EngineState& state = engineState();
    CachedIndex snapshot;
    std::vector<IndexedDrive> drives;
    {
        IndexReadView index(state);
        // A newer start, load or unload owns the index now.
        if (!sessionCurrent(session)) return {};
        // Cleared under the shared lock and before the copy: a journal batch raises the flag under
        // the exclusive lock, so it is either in this snapshot or still flagged for the next save.
        session.changed = false;
        for (const FollowedDrive& followed : session.drives) {
            const int64_t position = followed.appliedUsn.load();
            const bool liveCapable = followed.journalId != 0 && position > 0;
            drives.push_back({followed.letter, followed.rootReference, liveCapable ? followed.journalId : 0,
                              liveCapable ? position : 0, liveCapable});
        }
        const IndexedDrive single = drives.empty() || session.allDrives ? IndexedDrive{} : drives.front();
        snapshot = snapshotForCache(*index, single.journalId, single.nextUsn, single.liveCapable,
                                    session.includeDirectories, session.allDrives,
                                    std::u16string(1, session.driveLetter));
    }
    // Moved before the outcome is known, so saveIfDue retries a failed write after a full
    // interval, not on the next batch.
    session.lastSave = std::chrono::steady_clock::now();
    // A failed write keeps the previous file, which the next start catches up from.
    std::string failure;
    const bool saved =
        session.allDrives ? saveDriveCaches(snapshot, drives, &failure) : saveIndexCache(snapshot, &failure);
    if (!saved) session.changed = true;
    return failure;
}

void noteLiveChange(LiveSession& session) {
    session.changed = true;
    saveIfDue(session);
}

void saveIfDue(LiveSession& session) {
    if (!session.changed.load()) return;
    bool due = false;
    {
        // The scope ends before saveLiveChanges, which locks the same non-recursive mutex. If two
        // monitors both find a save due, the second normally sees changed cleared and returns.
        std::lock_guard<std::mutex> saving(session.saveLock);
        due = std::chrono::steady_clock::now() - session.lastSave >= std::chrono::milliseconds(saveIntervalMs().load());
    }
    if (!due) return;
    const std::string failure = saveLiveChanges(session);
    if (!failure.empty() && sessionCurrent(session)) setLastError(failure);
}

void setLiveSaveInterval(std::chrono::milliseconds interval) { saveIntervalMs() = interval.count(); }

void finishCatchingUp(LiveSession& session) {
    // fetch_sub returns the earlier count: with three drives the calls see 3, 2 and 1, and only
    // the last goes on.
    if (session.catchingUp.fetch_sub(1) != 1) return;
    EngineState& state = engineState();
    std::lock_guard<std::mutex> control(state.controlLock);
    if (sessionCurrent(session)) state.indexing = false;
}
