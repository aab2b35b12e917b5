// The exports that create, replace and drop the installed index. Each one
// advances the generations first, so running jobs and live updates stop, and
// runs under controlLock, so calls from many threads end in the state of the
// last one.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/drive_letter.h"
#include "engine/cache/drive_caches.h"
#include "engine/cache/exclusions_file.h"
#include "engine/cache/index_cache.h"
#include "engine/core/engine_state.h"
#include "engine/core/errors.h"
#include "engine/core/index_views.h"
#include "engine/indexing/drive_indexing.h"
#include "engine/indexing/follow_index.h"
#include "engine/indexing/indexing_job.h"
#include "include/kestrion.h"

namespace {

void storeRequest(EngineState& state, bool includeDirectories, bool allDrives) {
    state.includeDirectories = includeDirectories;
    state.allDrives = allDrives;
}

// Drops the installed index: nothing is searchable until the next install.
void installEmpty(EngineState& state) {
    InstalledIndex empty;
    {
        IndexCommitView index(state);
        installStore(*index, empty);
        index.changed();
    }
    state.indexReady = false;
}

// Installs a loaded cache and makes it searchable. The store was built as
// it was read; only the swap waits for the lock.
void installCache(EngineState& state, CachedIndex&& cached) {
    InstalledIndex& store = cached.store;
    pruneNonDirectories(store);
    {
        IndexCommitView index(state);
        installStore(*index, store);
        index.changed();
    }
    store = InstalledIndex();  // the replaced index, freed off the lock
    state.indexReady = true;
}

// An all-drives index composed from the drives' own cache files, when every
// drive can resume: a drive read from its MFT from its journal position, a
// walked drive by its watcher and a walk behind the installed records
// (indexing stays true until those caught up). False when a drive's file is
// missing or no longer fits how the drive is read now.
bool resumeAllDrives(EngineState& state, char16_t letter, bool includeDirectories) {
    const std::vector<char16_t> letters = indexedLetters(letter);
    std::vector<IndexedDrive> drives;
    std::optional<CachedIndex> composed = loadDriveCaches(letters, includeDirectories, [](const IndexedDrive& drive) {
        if (readFromMft(drive.letter)) return drive.liveCapable && drive.journalId != 0 && drive.nextUsn > 0;
        return drive.rootReference == 0;
    }, drives);
    if (!composed) return false;
    installCache(state, std::move(*composed));
    clearLastError();
    state.indexing = false;
    for (const IndexedDrive& drive : drives) {
        if (drive.rootReference == 0) state.indexing = true;
    }
    followDrives(letter, includeDirectories, true, drives, true);
    return true;
}

bool startIndexing(const char* drive, bool includeDirectories, bool allDrives) {
    EngineState& state = engineState();
    std::lock_guard<std::mutex> control(state.controlLock);
    endLiveSession();
    readIndexExclusions();
    IndexingJob job;
    job.generation = state.indexGeneration.fetch_add(1) + 1;
    state.indexing = true;
    state.indexReady = false;
    state.indexedFileCount = 0;
    clearLastError();
    state.liveGeneration.fetch_add(1);
    job.driveLetter = normalizeDriveLetter(drive);
    job.includeDirectories = includeDirectories;
    job.allDrives = allDrives;
    storeRequest(state, includeDirectories, allDrives);

    if (allDrives && resumeAllDrives(state, job.driveLetter, includeDirectories)) return true;
    if (std::optional<CachedIndex> cached = loadCachedStore(job.driveLetter, includeDirectories, allDrives)) {
        if (allDrives) tagByPathLetter(cached->store);
        const bool resumeLive = !allDrives && cached->header.liveCapable;
        const std::vector<IndexedDrive> drives{indexedDriveOf(job.driveLetter, cached->header)};
        installCache(state, std::move(*cached));
        clearLastError();
        if (resumeLive) {
            state.indexing = false;
            followDrives(job.driveLetter, includeDirectories, false, drives, false);
            return true;
        }
        job.cacheInstalled = true;
    }
    if (startIndexingThread(job)) return true;
    state.indexing = false;
    setLastError("Failed to start the indexing thread.");
    return false;
}

// A load leaves the index following the disk like a start does: a journal
// resumes from the cached position, walked drives are watched and walked
// again behind the installed records, and what cannot be followed from the
// cache is indexed again in the background.
bool loadCachedIndex(const char* drive, bool includeDirectories, bool allDrives) {
    EngineState& state = engineState();
    std::lock_guard<std::mutex> control(state.controlLock);
    endLiveSession();
    readIndexExclusions();
    const uint64_t generation = state.indexGeneration.fetch_add(1) + 1;
    state.liveGeneration.fetch_add(1);
    state.indexing = false;
    storeRequest(state, includeDirectories, allDrives);
    clearLastError();
    const char16_t letter = normalizeDriveLetter(drive);
    if (allDrives && resumeAllDrives(state, letter, includeDirectories)) return true;
    std::optional<CachedIndex> cached = loadCachedStore(letter, includeDirectories, allDrives);
    if (!cached) {
        installEmpty(state);
        return false;
    }
    if (allDrives) tagByPathLetter(cached->store);
    const bool walked = cached->header.rootReference == 0;
    const bool liveCapable = !allDrives && cached->header.liveCapable;
    const IndexedDrive single = indexedDriveOf(letter, cached->header);
    installCache(state, std::move(*cached));
    if (liveCapable) {
        followDrives(letter, includeDirectories, false, {single}, false);
        return true;
    }
    const std::vector<char16_t> letters = allDrives ? indexedLetters(letter) : std::vector<char16_t>{letter};
    if (walked && !anyReadFromMft(letters)) {
        // Walked drives only: a watcher each, and a walk behind the cache.
        std::vector<IndexedDrive> drives;
        for (char16_t walkedLetter : letters) drives.push_back(IndexedDrive{walkedLetter});
        state.indexing = true;
        followDrives(letter, includeDirectories, allDrives, drives, true);
        return true;
    }
    startRebuildBehind(letter, includeDirectories, allDrives, generation);
    return true;
}

// What the session followed is saved first; a save that fails stays the
// last error, so a host that ends with an unload can say so.
void unloadIndex() {
    EngineState& state = engineState();
    std::lock_guard<std::mutex> control(state.controlLock);
    const std::string saveFailure = endLiveSession();
    state.indexGeneration.fetch_add(1);
    state.liveGeneration.fetch_add(1);
    installEmpty(state);
    state.indexing = false;
    if (saveFailure.empty()) clearLastError();
    else setLastError(saveFailure);
}

}  // namespace

extern "C" {

KESTRION_API bool zent_start_indexing(const char* drive, uint8_t includeDirectories, uint8_t allDrives) {
    try {
        return startIndexing(drive, includeDirectories != 0, allDrives != 0);
    } catch (...) {
        engineState().indexing = false;
        setLastError("Indexing could not start: out of memory.");
        return false;
    }
}

KESTRION_API bool zent_load_cached_index(const char* drive, uint8_t includeDirectories, uint8_t allDrives) {
    try {
        return loadCachedIndex(drive, includeDirectories != 0, allDrives != 0);
    } catch (...) {
        return false;
    }
}

KESTRION_API bool zent_unload_index(void) {
    try {
        unloadIndex();
    } catch (...) {
    }
    return true;
}

}  // extern "C"
