#include "engine/live/usn_monitor.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/win32_errors.h"
#include "engine/core/engine_state.h"
#include "engine/core/errors.h"
#include "engine/core/index_views.h"
#include "engine/core/work_ticket.h"
#include "engine/index/indexed_drive.h"
#include "engine/indexing/drive_indexing.h"
#include "engine/indexing/usn_journal.h"
#include "engine/indexing/usn_record.h"
#include "engine/indexing/indexing_job.h"
#include "engine/live/apply_usn_changes.h"
#include "engine/live/live_session.h"

namespace {

constexpr auto idleSleep = std::chrono::milliseconds(120);
constexpr auto offlineRetry = std::chrono::seconds(1);

// Applies one batch under the exclusive lock; the files' attributes are read
// before it and, for files the batch itself placed, after it, never while it
// is held. The ticket is checked again under the lock: a start, load or
// unload supersedes it before installing, so a superseded monitor can never
// write its volume's changes into a newer index. The session learns the
// position after the batch under the same lock, so a saved cache never claims
// changes its records lack.
// In an all-drives index the batch is resolved from its drive's own root
// (driveRoot); otherwise from the installed index's.
bool applyBatch(const std::vector<UsnChange>& batch, const WorkTicket& ticket, const VolumeRoot* driveRoot,
                LiveSession* session, FollowedDrive* followed, int64_t position) {
    EngineState& state = engineState();
    std::vector<FileLookup> lookups;
    {
        IndexReadView index(state);
        if (ticket.superseded()) return false;
        lookups = lookupsForBatch(*index, driveRoot ? *driveRoot : installedRoot(*index), batch);
    }
    readLookups(lookups);
    std::vector<FileLookup> missed;
    {
        IndexCommitView index(state);
        if (ticket.superseded()) return false;
        if (applyUsnChanges(*index, driveRoot ? *driveRoot : installedRoot(*index), batch,
                            state.includeDirectories.load(), lookups, missed)) {
            index.changed();
        }
        if (followed != nullptr) followed->appliedUsn = position;
        // The journal position moved even when no record changed: marked
        // under the lock, so an unload that sees it also saves it.
        if (session != nullptr) session->changed = true;
    }
    if (!missed.empty()) {
        readLookups(missed);
        IndexWriteView index(state);
        if (!ticket.superseded()) fillLookedUp(*index, missed);
    }
    return true;
}

// The journal this drive's index was read against is gone: index the drive
// again behind the installed records instead of leaving them stale.
void rebuildAfterJournalLoss(LiveSession& session) {
    EngineState& state = engineState();
    std::lock_guard<std::mutex> control(state.controlLock);
    if (!sessionCurrent(session)) return;
    const uint64_t generation = state.indexGeneration.fetch_add(1) + 1;
    state.liveGeneration.fetch_add(1);
    if (!startRebuildBehind(session.driveLetter, session.includeDirectories, session.allDrives, generation)) {
        setLastError("Live updates paused because the USN journal changed. Click Reindex.");
    }
}

// A volume that cannot be opened (unplugged, gone) is offline: its rows
// stay as they are, the last error says so, and it is tried again until it
// opens, when its journal is read on from where the rows stand. False when
// the session ended first.
bool openWhenOnline(char16_t driveLetter, Volume& volume, uint32_t code, const WorkTicket& ticket,
                    LiveSession& session) {
    const std::string offline = driveOfflineMessage(
        driveLetter, platformFailureMessage("Live updates could not start (unable to open volume).", code));
    if (!ticket.superseded()) setLastError(offline);
    while (!ticket.superseded()) {
        saveIfDue(session);
        std::this_thread::sleep_for(offlineRetry);
        if (openVolume(driveLetter, volume) != 0) continue;
        if (lastErrorText() == offline) clearLastError();
        return true;
    }
    return false;
}

void monitor(char16_t driveLetter, uint64_t journalId, int64_t startUsn, const WorkTicket& ticket,
             const std::shared_ptr<LiveSession>& session, FollowedDrive* followed) {
    // In an all-drives index this drive's references carry its tag.
    const char16_t tag = session && session->allDrives ? driveLetter : u'\0';
    std::optional<VolumeRoot> driveRoot;
    if (tag != u'\0' && followed != nullptr) {
        driveRoot = VolumeRoot{tagReference(tag, followed->rootReference), std::u16string{driveLetter, u':', u'\\'}};
    }
    Volume volume;
    if (const uint32_t code = openVolume(driveLetter, volume); code != 0) {
        if (session) {
            if (!openWhenOnline(driveLetter, volume, code, ticket, *session)) return;
        } else {
            if (!ticket.superseded()) {
                setLastError(platformFailureMessage("Live updates could not start (unable to open volume).", code));
            }
            return;
        }
    }
    AlignedBuffer buffer = makeAlignedBuffer(usnReadBufferSize);
    std::vector<UsnChange> batch;
    int64_t position = startUsn;
    while (!ticket.superseded()) {
        uint32_t returned = 0;
        const uint32_t code = readUsnJournal(volume, position, journalId, buffer.get(), returned);
        if (code != 0) {
            if (ticket.superseded()) break;
            if (code == win32_error::handleEof) {
                if (session) saveIfDue(*session);
                std::this_thread::sleep_for(idleSleep);
                continue;
            }
            if (code == win32_error::invalidParameter || code == win32_error::journalDeleteInProgress ||
                code == win32_error::journalNotActive || code == win32_error::journalEntryDeleted) {
                if (session) {
                    rebuildAfterJournalLoss(*session);
                    break;
                }
                setLastError("Live updates paused because the USN journal changed. Click Reindex.");
            } else {
                // A volume gone from under the monitor is offline until it returns.
                closeVolume(volume);
                if (const uint32_t reopen = openVolume(driveLetter, volume); reopen != 0 && session) {
                    if (!openWhenOnline(driveLetter, volume, reopen, ticket, *session)) break;
                    continue;
                }
                setLastError(platformFailureMessage("Live updates paused because USN monitoring failed.", code));
            }
            break;
        }
        if (returned < 8) {
            std::this_thread::sleep_for(idleSleep);
            continue;
        }
        position = static_cast<int64_t>(usnContinuation(buffer.get()));
        if (returned == 8) {
            if (session) saveIfDue(*session);
            std::this_thread::sleep_for(idleSleep);
            continue;
        }
        batch.clear();
        batch.reserve(512);
        forEachUsnRecord(buffer.get(), returned, [&](const UsnRecordFields& record) {
            if (record.nameUnits == 0) return;
            batch.push_back({tagReference(tag, record.fileReference), tagReference(tag, record.parentReference),
                             record.nameText(), record.isDirectory, record.reason});
        });
        if (!batch.empty() && !ticket.superseded() &&
            applyBatch(batch, ticket, driveRoot ? &*driveRoot : nullptr, session.get(), followed, position) && session) {
            noteLiveChange(*session);
        }
    }
}

void runMonitor(char16_t driveLetter, uint64_t journalId, int64_t startUsn, WorkTicket ticket,
                std::shared_ptr<LiveSession> session, FollowedDrive* followed) {
    const MonitorRunning running;
    try {
        monitor(driveLetter, journalId, startUsn, ticket, session, followed);
    } catch (...) {
        // Out of memory in a batch: stop following rather than end the process.
        if (!ticket.superseded()) setLastError("Live updates paused because USN monitoring failed.");
    }
}

}  // namespace

void startLiveUpdates(char16_t driveLetter, uint64_t journalId, int64_t nextUsn) {
    if (journalId == 0 || nextUsn <= 0) return;
    const WorkTicket ticket = liveTicket(engineState().liveGeneration.fetch_add(1) + 1);
    monitorStarting();
    try {
        std::thread(liveMonitorThread, driveLetter, journalId, nextUsn, ticket).detach();
    } catch (...) {
        // No thread: the index stays searchable, only not kept current.
        const MonitorRunning never;
    }
}

bool startJournalMonitor(const std::shared_ptr<LiveSession>& session, FollowedDrive& drive, int64_t nextUsn) {
    if (drive.journalId == 0 || nextUsn <= 0) return false;
    drive.appliedUsn = nextUsn;
    monitorStarting();
    try {
        // The session owns drive and outlives the thread, which holds it.
        std::thread(runMonitor, drive.letter, drive.journalId, nextUsn, session->ticket, session, &drive).detach();
    } catch (...) {
        const MonitorRunning never;
    }
    return true;
}

void liveMonitorThread(char16_t driveLetter, uint64_t journalId, int64_t startUsn, WorkTicket ticket) {
    const MonitorRunning running;
    try {
        monitor(driveLetter, journalId, startUsn, ticket, nullptr, nullptr);
    } catch (...) {
        // Out of memory in a batch: stop following rather than end the process.
        if (!ticket.superseded()) setLastError("Live updates paused because USN monitoring failed.");
    }
}
