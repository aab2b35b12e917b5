#include "engine/live/live_session.h"

#include <shared_mutex>
#include <string>

#include "engine/cache/index_cache.h"
#include "engine/core/engine_state.h"

namespace {

constexpr auto saveInterval = std::chrono::minutes(5);

}  // namespace

std::shared_ptr<LiveSession> beginLiveSession(char16_t driveLetter, bool includeDirectories, bool allDrives) {
    auto session = std::make_shared<LiveSession>();
    session->generation = engineState().liveGeneration.fetch_add(1) + 1;
    session->driveLetter = driveLetter;
    session->includeDirectories = includeDirectories;
    session->allDrives = allDrives;
    currentLiveSession() = session;
    return session;
}

std::shared_ptr<LiveSession>& currentLiveSession() {
    static std::shared_ptr<LiveSession>* session = new std::shared_ptr<LiveSession>();
    return *session;
}

bool sessionCurrent(const LiveSession& session) {
    return engineState().liveGeneration.load() == session.generation;
}

void saveLiveChanges(LiveSession& session) {
    std::lock_guard<std::mutex> saving(session.saveLock);
    if (!session.changed.load()) return;
    EngineState& state = engineState();
    FileIndex snapshot;
    {
        std::shared_lock<std::shared_mutex> lock(state.indexLock);
        // A newer start, load or unload owns the index now.
        if (!sessionCurrent(session)) return;
        session.changed = false;
        const int64_t position = session.appliedUsn.load();
        const bool liveCapable = session.journalId != 0 && position > 0;
        snapshot = snapshotForCache(state.index, session.journalId, position, liveCapable, session.includeDirectories,
                                    session.allDrives, std::u16string(1, session.driveLetter));
    }
    session.lastSave = std::chrono::steady_clock::now();
    // A failed write keeps the previous file, which the next start catches up from.
    if (!saveIndexCache(snapshot)) session.changed = true;
}

void noteLiveChange(LiveSession& session) {
    session.changed = true;
    bool due = false;
    {
        std::lock_guard<std::mutex> saving(session.saveLock);
        due = std::chrono::steady_clock::now() - session.lastSave >= saveInterval;
    }
    if (due) saveLiveChanges(session);
}

void finishCatchingUp(LiveSession& session) {
    if (session.catchingUp.fetch_sub(1) != 1) return;
    EngineState& state = engineState();
    std::lock_guard<std::mutex> control(state.controlLock);
    if (sessionCurrent(session)) state.indexing = false;
}
