#include "engine/indexing/indexing_job.h"

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "engine/cache/drive_caches.h"
#include "engine/cache/index_cache.h"
#include "engine/core/engine_state.h"
#include "engine/core/errors.h"
#include "engine/core/index_views.h"
#include "engine/core/work_ticket.h"
#include "engine/indexing/drive_indexing.h"
#include "engine/indexing/follow_index.h"
#include "engine/index/indexed_drive.h"

namespace {

constexpr size_t accumulatedReserve = 300000;

std::atomic<int>& runningJobs() {
    static std::atomic<int> count{0};
    return count;
}

bool current(const IndexingJob& job) { return engineState().indexGeneration.load() == job.generation; }

// Writes the installed index to the job's cache file (an all-drives index to
// each drive's file and the all-drives one), unless a newer start, load or
// unload has replaced it meanwhile. What failed, or empty: the index is
// complete either way, but the failure is reported.
std::string saveCache(const IndexingJob& job, const std::vector<IndexedDrive>& drives) {
    EngineState& state = engineState();
    CachedIndex snapshot;
    const IndexedDrive single = job.allDrives || drives.empty() ? IndexedDrive{} : drives.front();
    {
        IndexReadView index(state);
        if (!current(job)) return {};
        snapshot = snapshotForCache(*index, single.journalId, single.nextUsn, single.liveCapable,
                                    job.includeDirectories, job.allDrives, std::u16string(1, job.driveLetter));
    }
    std::string failure;
    if (job.allDrives) saveDriveCaches(snapshot, drives, &failure);
    else saveIndexCache(snapshot, &failure);
    return failure;
}

// Installs under controlLock, so no start, load or unload can slip between
// the generation check and the install.
template <typename Install>
bool installIfCurrent(const IndexingJob& job, Install install) {
    EngineState& state = engineState();
    std::lock_guard<std::mutex> control(state.controlLock);
    if (!current(job)) return false;
    IndexCommitView index(state);
    install(*index);
    index.changed();
    return true;
}

// Every drive of the result is followed from now on: by its journal from
// the position read before the build, or, walked, by a watcher and one more
// walk behind the installed records, since the first walk cannot see changes
// made to folders it had already passed.
// notice: what the last error says then (a failed save, drives offline), or empty.
void publishSuccess(const IndexingJob& job, int64_t recordCount, const std::vector<IndexedDrive>& drives,
                    const std::string& notice) {
    EngineState& state = engineState();
    std::lock_guard<std::mutex> control(state.controlLock);
    if (!current(job)) return;
    state.indexedFileCount = recordCount;
    state.indexReady = true;
    if (notice.empty()) clearLastError();
    else setLastError(notice);
    followDrives(job.driveLetter, job.includeDirectories, job.allDrives, drives, true);
    state.indexing = false;
}

// A drive that could not be read while its cached index is installed is
// offline: the rows stay searchable, the cache file stays as it was (only
// a whole read replaces it), and a walked drive is watched for its return,
// when it is walked again to catch up.
void publishFailure(const IndexingJob& job, const std::string& error) {
    EngineState& state = engineState();
    std::lock_guard<std::mutex> control(state.controlLock);
    if (!current(job)) return;
    if (!job.cacheInstalled) {
        state.indexReady = false;
        state.indexedFileCount = 0;
        setLastError(error.empty() ? "Unknown indexing error." : error);
    } else if (job.allDrives) {
        setLastError(error.empty() ? "Unknown indexing error." : error);
    } else {
        setLastError(driveOfflineMessage(job.driveLetter, error));
        if (!readFromMft(job.driveLetter)) {
            followDrives(job.driveLetter, job.includeDirectories, false, {IndexedDrive{job.driveLetter}}, true);
        }
    }
    state.indexing = false;
}

// A notice rather than a failure: the index is whole apart from those names.
std::string namesLeftOutNotice(size_t count) {
    if (count == 0) return {};
    return "Left out " + std::to_string(count) + (count == 1 ? " name" : " names") +
           " a path cannot carry (see README: Names left out).";
}

void runSingleDrive(const IndexingJob& job) {
    FileIndex built;
    bool cancelled = false;
    std::string error;
    const bool ok = indexDrive(job.driveLetter, built, job.includeDirectories, indexingTicket(job.generation), cancelled,
                              error);
    if (cancelled || !current(job)) return;
    if (!ok) {
        publishFailure(job, error);
        return;
    }
    const int64_t recordCount = static_cast<int64_t>(built.records.size());
    const size_t namesLeftOut = built.namesLeftOut;
    const std::vector<IndexedDrive> drives{indexedDriveOf(job.driveLetter, built)};
    InstalledIndex store = storeOf(std::move(built));
    if (!installIfCurrent(job, [&](InstalledIndex& index) { installStore(index, store); })) return;
    store = InstalledIndex();  // the replaced index, freed after the lock
    const std::string saveFailure = saveCache(job, drives);
    publishSuccess(job, recordCount, drives, saveFailure.empty() ? namesLeftOutNotice(namesLeftOut) : saveFailure);
}

// A drive that could not be read keeps the rows the installed index (the
// cache the start installed) has of it: they are its last index, tagged as
// they are, with its folders.
void keepInstalledDrive(const IndexingJob& job, FileIndex& accumulated, char16_t letter) {
    EngineState& state = engineState();
    IndexReadView index(state);
    if (!current(job)) return;
    const InstalledIndex& installed = *index;
    const std::vector<char16_t> leads = folderLeadingUnits(installed.folders);
    for (size_t i = 0; i < entryCount(installed); ++i) {
        if (asciiUpper(leadingUnitAt(installed, leads, i)) == letter) recordAt(installed, i, accumulated.records.emplace_back());
    }
    for (const auto& [reference, entry] : installed.directories) {
        if (taggedLetter(reference) == letter) accumulated.directories.emplace(reference, entry);
    }
}

void appendTo(std::string& summary, std::string_view text) {
    if (!summary.empty()) summary += " | ";
    summary += text;
}

// Each drive keeps its folders and its journal position, so that its own
// journal can follow it; its references are tagged, as drives may share them.
void runAllDrives(const IndexingJob& job) {
    const std::vector<char16_t> letters = indexedLetters(job.driveLetter);
    std::vector<IndexedDrive> drives;
    std::vector<IndexedDrive> followed;  // the drives read, and the offline ones that are walked
    FileIndex accumulated;
    accumulated.records.reserve(accumulatedReserve);
    std::string summary;
    std::string offline;
    size_t namesLeftOut = 0;
    for (char16_t letter : letters) {
        if (!current(job)) return;
        FileIndex built;
        bool cancelled = false;
        std::string error;
        const bool ok = indexDrive(letter, built, job.includeDirectories, indexingTicket(job.generation), cancelled, error);
        if (cancelled || !current(job)) return;
        if (ok) {
            drives.push_back(indexedDriveOf(letter, built));
            followed.push_back(drives.back());
            namesLeftOut += built.namesLeftOut;
            appendTaggedDrive(accumulated, std::move(built), letter);
            engineState().indexedFileCount = static_cast<int64_t>(accumulated.records.size());
        } else if (job.cacheInstalled) {
            // Offline: its cache file is not written, as it was not read.
            keepInstalledDrive(job, accumulated, letter);
            if (!readFromMft(letter)) followed.push_back(IndexedDrive{letter});
            appendTo(offline, driveOfflineMessage(letter, error));
        } else if (!error.empty()) {
            appendTo(summary, std::string(1, static_cast<char>(letter)) + ": " + error);
        }
    }
    if (!current(job)) return;
    if (drives.empty()) {
        publishFailure(job, offline.empty() ? summary : offline);
        return;
    }
    const int64_t recordCount = static_cast<int64_t>(accumulated.records.size());
    InstalledIndex store = storeOf(std::move(accumulated));
    if (!installIfCurrent(job, [&](InstalledIndex& index) { installStore(index, store); })) {
        return;
    }
    store = InstalledIndex();  // the replaced index, freed after the lock
    const std::string saveFailure = saveCache(job, drives);
    std::string notice = !saveFailure.empty() ? saveFailure : offline;
    if (notice.empty()) notice = namesLeftOutNotice(namesLeftOut);
    publishSuccess(job, recordCount, followed, notice);
}

void runJobThread(IndexingJob job) {
    try {
        runIndexingJob(job);
    } catch (...) {
        // Out of memory while building: report it rather than end the process.
        try {
            publishFailure(job, "Indexing failed: out of memory.");
        } catch (...) {
        }
    }
    runningJobs().fetch_sub(1);
}

}  // namespace

void runIndexingJob(const IndexingJob& job) {
    if (job.allDrives) {
        runAllDrives(job);
    } else {
        runSingleDrive(job);
    }
}

bool startIndexingThread(const IndexingJob& job) {
    runningJobs().fetch_add(1);
    try {
        std::thread(runJobThread, job).detach();
        return true;
    } catch (...) {
        runningJobs().fetch_sub(1);
        return false;
    }
}

bool startRebuildBehind(char16_t driveLetter, bool includeDirectories, bool allDrives, uint64_t generation) {
    IndexingJob job;
    job.generation = generation;
    job.driveLetter = driveLetter;
    job.includeDirectories = includeDirectories;
    job.allDrives = allDrives;
    job.cacheInstalled = true;
    engineState().indexing = true;
    if (startIndexingThread(job)) return true;
    engineState().indexing = false;
    return false;
}

int runningIndexingJobs() { return runningJobs().load(); }
