#include "engine/indexing/indexing_job.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/cache/index_cache.h"
#include "engine/core/engine_state.h"
#include "engine/core/errors.h"
#include "engine/indexing/drive_indexing.h"
#include "engine/indexing/follow_index.h"

namespace {

constexpr size_t accumulatedReserve = 300000;

std::atomic<int>& runningJobs() {
    static std::atomic<int> count{0};
    return count;
}

bool current(const IndexingJob& job) { return engineState().indexGeneration.load() == job.generation; }

// Writes the installed index to the job's cache file, unless a newer start,
// load or unload has replaced it meanwhile. A failed write is ignored.
void saveCache(const IndexingJob& job, uint64_t journalId, int64_t nextUsn, bool liveCapable) {
    EngineState& state = engineState();
    FileIndex snapshot;
    {
        std::shared_lock<std::shared_mutex> lock(state.indexLock);
        if (!current(job)) return;
        snapshot = snapshotForCache(state.index, journalId, nextUsn, liveCapable, job.includeDirectories,
                                    job.allDrives, std::u16string(1, job.driveLetter));
    }
    saveIndexCache(snapshot);
}

// Installs under controlLock, so no start, load or unload can slip between
// the generation check and the install.
template <typename Install>
bool installIfCurrent(const IndexingJob& job, Install install) {
    EngineState& state = engineState();
    std::lock_guard<std::mutex> control(state.controlLock);
    if (!current(job)) return false;
    std::unique_lock<std::shared_mutex> lock(state.indexLock);
    install(state.index);
    return true;
}

// walked: the drives this job indexed by walking, which a watcher follows
// from now on. They are walked once more behind the installed records, since
// the first walk cannot see changes made to folders it had already passed.
void publishSuccess(const IndexingJob& job, int64_t recordCount, uint64_t journalId, int64_t nextUsn,
                    bool liveCapable, const std::vector<char16_t>& walked) {
    EngineState& state = engineState();
    std::lock_guard<std::mutex> control(state.controlLock);
    if (!current(job)) return;
    state.indexedFileCount = recordCount;
    state.indexReady = true;
    clearLastError();
    if (liveCapable) {
        followJournal(job.driveLetter, job.includeDirectories, journalId, nextUsn);
    } else if (!walked.empty()) {
        followWalkedDrives(job.driveLetter, job.includeDirectories, job.allDrives, walked, true);
    }
    state.indexing = false;
}

void publishFailure(const IndexingJob& job, const std::string& error) {
    EngineState& state = engineState();
    std::lock_guard<std::mutex> control(state.controlLock);
    if (!current(job)) return;
    if (!job.cacheInstalled) {
        state.indexReady = false;
        state.indexedFileCount = 0;
    }
    setLastError(error.empty() ? "Unknown indexing error." : error);
    state.indexing = false;
}

void runSingleDrive(const IndexingJob& job) {
    FileIndex built;
    bool cancelled = false;
    std::string error;
    const bool ok = indexDrive(job.driveLetter, built, job.includeDirectories, job.generation, cancelled, error);
    if (cancelled || !current(job)) return;
    if (!ok) {
        publishFailure(job, error);
        return;
    }
    const int64_t recordCount = static_cast<int64_t>(built.records.size());
    const uint64_t journalId = built.journalId;
    const int64_t nextUsn = built.nextUsn;
    const bool liveCapable = built.liveCapable;
    std::vector<char16_t> walked;
    if (built.rootReference == 0) walked.push_back(job.driveLetter);
    if (!installIfCurrent(job, [&](InstalledIndex& index) { installIndex(index, std::move(built)); })) return;
    saveCache(job, journalId, nextUsn, liveCapable);
    publishSuccess(job, recordCount, journalId, nextUsn, liveCapable, walked);
}

void runAllDrives(const IndexingJob& job) {
    const std::vector<char16_t> letters = indexedLetters(job.driveLetter);
    std::vector<char16_t> walked;
    std::vector<FileRecord> accumulated;
    accumulated.reserve(accumulatedReserve);
    std::string summary;
    bool anySuccess = false;
    for (char16_t letter : letters) {
        if (!current(job)) return;
        FileIndex built;
        bool cancelled = false;
        std::string error;
        const bool ok = indexDrive(letter, built, job.includeDirectories, job.generation, cancelled, error);
        if (cancelled || !current(job)) return;
        if (ok) {
            accumulated.insert(accumulated.end(), std::make_move_iterator(built.records.begin()),
                               std::make_move_iterator(built.records.end()));
            engineState().indexedFileCount = static_cast<int64_t>(accumulated.size());
            anySuccess = true;
            if (built.rootReference == 0) walked.push_back(letter);
        } else if (!error.empty()) {
            if (!summary.empty()) summary += " | ";
            summary += static_cast<char>(letter);
            summary += ": ";
            summary += error;
        }
    }
    if (!current(job)) return;
    if (!anySuccess) {
        publishFailure(job, summary);
        return;
    }
    const int64_t recordCount = static_cast<int64_t>(accumulated.size());
    if (!installIfCurrent(job, [&](InstalledIndex& index) { installRecords(index, std::move(accumulated)); })) {
        return;
    }
    saveCache(job, 0, 0, false);
    publishSuccess(job, recordCount, 0, 0, false, walked);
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
