#include "engine/live/folder_monitor.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <shared_mutex>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/engine_state.h"
#include "engine/core/errors.h"
#include "engine/core/index_views.h"
#include "engine/index/indexed_drive.h"
#include "engine/indexing/drive_indexing.h"
#include "engine/indexing/volume_walk.h"
#include "engine/live/deleted_items.h"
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

std::atomic<ReconcileScannedHook>& scannedHook() {
    static std::atomic<ReconcileScannedHook> hook{nullptr};
    return hook;
}

enum class Reconciled { applied, offline, superseded };

// Scans outside any lock, matches the scans with the records under the
// shared lock (searches go on), then applies the differences under the
// exclusive one. Scans taken while the drive's root could not be read
// describe a drive unplugged or unmounted, not emptied: nothing is applied
// and the drive is offline.
//
// A delete of the engine's own between the scan and the exclusive lock has
// removed items the scan still saw: they are not added back, and the
// folders are scanned again to see what is really there now.
Reconciled reconcile(LiveSession& session, const std::u16string& root, std::vector<DirectoryChange> changes) {
    const std::vector<DirectoryChange> merged = mergeChanges(std::move(changes));
    EngineState& state = engineState();
    const uint64_t firstReference = session.allDrives ? tagReference(root[0], 1) : 1;
    constexpr int passes = 4;
    for (int pass = 0; pass < passes; ++pass) {
        const uint64_t deletes = deletesMark();
        std::vector<FolderScan> scans;
        for (const DirectoryChange& change : merged) {
            if (!sessionCurrent(session)) return Reconciled::superseded;
            scans.push_back(scanFolder(change));
        }
        if (std::string unreadable; !walkRootReadable(root, unreadable)) return Reconciled::offline;
        if (const ReconcileScannedHook hook = scannedHook().load()) hook();
        ReconcilePlan plan;
        uint64_t planned = 0;
        {
            IndexReadView index(state);
            if (!sessionCurrent(session)) return Reconciled::superseded;
            planned = state.indexRevision.load();
            plan = planReconcile(*index, root, scans, session.includeDirectories, firstReference);
        }
        bool changed = false;
        size_t dropped = 0;
        {
            IndexCommitView index(state, &session.changed);
            if (!sessionCurrent(session)) return Reconciled::superseded;
            // Another writer came between the two locks: match again, now holding the index.
            if (index.revision() != planned) {
                plan = planReconcile(*index, root, scans, session.includeDirectories, firstReference);
            }
            dropped = dropDeletedEntries(deletes, plan.added);
            if (applyReconcile(*index, plan)) index.changed();
            changed = index.close();
        }
        if (changed) noteLiveChange(session);
        if (dropped == 0) break;
    }
    return Reconciled::applied;
}

void endCatchingUp(LiveSession& session, bool& catchingUp) {
    if (!catchingUp) return;
    catchingUp = false;
    finishCatchingUp(session);
}

// While the root cannot be read the drive is offline: its records, and so
// its cache file, stay as they were, and the last error says so. Once the
// root is back the drive is walked again (walkFirst) to catch up. False
// when the session ended first.
bool waitWhileOffline(LiveSession& session, const std::u16string& root, bool& catchingUp, bool& walkFirst) {
    std::string reason;
    if (walkRootReadable(root, reason)) return true;
    const std::string offline = driveOfflineMessage(root[0], reason);
    if (sessionCurrent(session)) setLastError(offline);
    // Set before catching up ends, so a caller waiting for that sees why.
    endCatchingUp(session, catchingUp);
    walkFirst = true;
    while (sessionCurrent(session)) {
        saveIfDue(session);
        std::this_thread::sleep_for(idleWait);
        if (!walkRootReadable(root, reason)) continue;
        if (lastErrorText() == offline) clearLastError();
        return true;
    }
    return false;
}

enum class Watched { ended, offline };

// Follows the drive through one watch until the session ends or the drive
// goes offline.
Watched watchDrive(const std::shared_ptr<LiveSession>& session, const std::u16string& root, bool& catchingUp,
                   bool& walkFirst) {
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
    if (walkFirst) {
        const Reconciled done = reconcile(*session, root, {{root, true}});
        if (done == Reconciled::offline) return Watched::offline;
        walkFirst = false;
        endCatchingUp(*session, catchingUp);
        if (done == Reconciled::superseded) return Watched::ended;
    }
    auto nextRewalk = std::chrono::steady_clock::now() + unwatchedRewalk;
    std::vector<DirectoryChange> changes;
    while (sessionCurrent(*session)) {
        if (code != 0) {
            saveIfDue(*session);
            std::this_thread::sleep_for(idleWait);
            if (std::chrono::steady_clock::now() < nextRewalk) continue;
            nextRewalk = std::chrono::steady_clock::now() + unwatchedRewalk;
            const Reconciled done = reconcile(*session, root, {{root, true}});
            if (done != Reconciled::applied) return done == Reconciled::offline ? Watched::offline : Watched::ended;
            continue;
        }
        changes.clear();
        saveIfDue(*session);
        const size_t warned = watch.warning.size();
        if (const uint32_t failed = readDirectoryChanges(watch, changes, idleWait); failed != 0) {
            if (!sessionCurrent(*session)) return Watched::ended;
            if (std::string reason; !walkRootReadable(root, reason)) return Watched::offline;
            setLastError(platformFailureMessage("Live updates stopped watching this drive's folders.", failed));
            return Watched::ended;
        }
        if (changes.empty()) continue;
        const auto burstEnd = std::chrono::steady_clock::now() + longestBurst;
        while (std::chrono::steady_clock::now() < burstEnd) {
            const size_t before = changes.size();
            if (readDirectoryChanges(watch, changes, quietGap) != 0 || changes.size() == before) break;
        }
        if (watch.warning.size() != warned && sessionCurrent(*session)) setLastError(watch.warning);
        const Reconciled done = reconcile(*session, root, std::move(changes));
        if (done != Reconciled::applied) return done == Reconciled::offline ? Watched::offline : Watched::ended;
    }
    return Watched::ended;
}

// catchingUp: cleared once the first walk is done (or the drive found
// offline), so the session's catching up ends whatever happens after.
void follow(const std::shared_ptr<LiveSession>& session, const std::u16string& root, bool& catchingUp) {
    bool walkFirst = catchingUp;
    while (waitWhileOffline(*session, root, catchingUp, walkFirst)) {
        if (watchDrive(session, root, catchingUp, walkFirst) == Watched::ended) return;
        walkFirst = true;
    }
}

void runFolderMonitor(std::shared_ptr<LiveSession> session, std::u16string root, bool reconcileFirst) {
    const MonitorRunning running;
    bool catchingUp = reconcileFirst;
    try {
        follow(session, root, catchingUp);
    } catch (...) {
        // Out of memory in a batch: stop following rather than end the process.
        if (sessionCurrent(*session)) setLastError("Live updates stopped watching this drive's folders.");
    }
    endCatchingUp(*session, catchingUp);
}

}  // namespace

void setReconcileScannedHookForTesting(ReconcileScannedHook hook) { scannedHook().store(hook); }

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
