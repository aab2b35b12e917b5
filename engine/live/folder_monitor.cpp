#include "engine/live/folder_monitor.h"

#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/engine_state.h"
#include "engine/core/errors.h"
#include "engine/core/index_views.h"
#include "engine/index/indexed_drive.h"
#include "engine/live/folder_reconcile.h"
#include "engine/live/live_session.h"
#include "platform/directory_watch.h"

namespace {

using namespace std::chrono_literals;

// A burst is gathered until the watcher is quiet this long, or for at most
// the second bound, so a stream of changes is applied in few batches but
// still within about a second.
constexpr auto quietGap = 40ms;
constexpr auto longestBurst = 300ms;
constexpr auto idleWait = 250ms;
// Without a watch the drive is walked again this often.
constexpr auto unwatchedRewalk = 60s;

// Scans outside any lock, matches the scans with the records under the
// shared lock (searches go on), then applies the differences under the
// exclusive one. False when the session was superseded meanwhile.
bool reconcile(LiveSession& session, const std::u16string& root, std::vector<DirectoryChange> changes) {
    std::vector<FolderScan> scans;
    for (const DirectoryChange& change : mergeChanges(std::move(changes))) {
        if (!sessionCurrent(session)) return false;
        scans.push_back(scanFolder(change));
    }
    EngineState& state = engineState();
    const uint64_t firstReference = session.allDrives ? tagReference(root[0], 1) : 1;
    ReconcilePlan plan;
    uint64_t planned = 0;
    {
        IndexReadView index(state);
        if (!sessionCurrent(session)) return false;
        planned = state.indexRevision.load();
        plan = planReconcile(*index, root, scans, session.includeDirectories, firstReference);
    }
    bool changed = false;
    {
        IndexWriteView index(state);
        if (!sessionCurrent(session)) return false;
        // Another writer came between the two locks: match again, now holding the index.
        if (state.indexRevision.load() != planned) {
            plan = planReconcile(*index, root, scans, session.includeDirectories, firstReference);
        }
        changed = applyReconcile(*index, plan);
        if (changed) {
            state.indexedFileCount.store(static_cast<int64_t>(entryCount(*index)));
            state.indexRevision.fetch_add(1);
            // Marked with the change, so an unload that sees it also saves it.
            session.changed = true;
        }
    }
    if (changed) noteLiveChange(session);
    return true;
}

// catchingUp: cleared once the first walk is done, so a failure before then
// still ends the session's catching up.
void follow(const std::shared_ptr<LiveSession>& session, const std::u16string& root, bool& catchingUp) {
    DirectoryWatch watch;
    const uint32_t code = openDirectoryWatch(root, watch);
    if (code != 0 && sessionCurrent(*session)) {
        setLastError(platformFailureMessage(
            "Live updates cannot watch this drive's folders; it is walked again every minute.", code));
    } else if (!watch.warning.empty()) {
        setLastError(watch.warning);
    }
    // The watch is open before the first walk, so nothing changed after the
    // walk read a folder goes unseen.
    if (catchingUp) {
        const bool current = reconcile(*session, root, {{root, true}});
        catchingUp = false;
        finishCatchingUp(*session);
        if (!current) return;
    }
    auto nextRewalk = std::chrono::steady_clock::now() + unwatchedRewalk;
    std::vector<DirectoryChange> changes;
    while (sessionCurrent(*session)) {
        if (code != 0) {
            saveIfDue(*session);
            std::this_thread::sleep_for(idleWait);
            if (std::chrono::steady_clock::now() < nextRewalk) continue;
            nextRewalk = std::chrono::steady_clock::now() + unwatchedRewalk;
            if (!reconcile(*session, root, {{root, true}})) return;
            continue;
        }
        changes.clear();
        saveIfDue(*session);
        const size_t warned = watch.warning.size();
        if (const uint32_t failed = readDirectoryChanges(watch, changes, idleWait); failed != 0) {
            if (!sessionCurrent(*session)) return;
            setLastError(platformFailureMessage("Live updates stopped watching this drive's folders.", failed));
            return;
        }
        if (changes.empty()) continue;
        const auto burstEnd = std::chrono::steady_clock::now() + longestBurst;
        while (std::chrono::steady_clock::now() < burstEnd) {
            const size_t before = changes.size();
            if (readDirectoryChanges(watch, changes, quietGap) != 0 || changes.size() == before) break;
        }
        if (watch.warning.size() != warned && sessionCurrent(*session)) setLastError(watch.warning);
        if (!reconcile(*session, root, std::move(changes))) return;
    }
}

void runFolderMonitor(std::shared_ptr<LiveSession> session, std::u16string root, bool reconcileFirst) {
    const MonitorRunning running;
    bool catchingUp = reconcileFirst;
    try {
        follow(session, root, catchingUp);
    } catch (...) {
        if (catchingUp) finishCatchingUp(*session);
        // Out of memory in a batch: stop following rather than end the process.
        if (sessionCurrent(*session)) setLastError("Live updates stopped watching this drive's folders.");
    }
}

}  // namespace

void startFolderMonitor(std::shared_ptr<LiveSession> session, std::u16string root, bool reconcileFirst) {
    if (reconcileFirst) session->catchingUp.fetch_add(1);
    monitorStarting();
    try {
        std::thread(runFolderMonitor, session, std::move(root), reconcileFirst).detach();
    } catch (...) {
        const MonitorRunning never;
        if (reconcileFirst) finishCatchingUp(*session);
    }
}
