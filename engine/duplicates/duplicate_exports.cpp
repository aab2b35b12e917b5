// The duplicate finder's exports: one scan at a time on the caller's thread,
// a cancel and a progress report that any other thread may call.
#include <mutex>
#include <new>
#include <shared_mutex>
#include <system_error>

#include "engine/core/engine_state.h"
#include "engine/core/errors.h"
#include "engine/core/image_drives.h"
#include "engine/core/index_views.h"
#include "engine/core/result_string.h"
#include "engine/duplicates/duplicate_json.h"
#include "engine/duplicates/find_duplicates.h"
#include "include/kestrion.h"
#include "platform/drives.h"

namespace {

// A text of the scan's own, which the next scan that succeeds clears.
void refuse(std::string_view reason) { setLastError(reason, ErrorSource::DuplicateScan); }

}  // namespace

extern "C" {

// Checks that the index is ready and free of image drives, claims the single scan slot, runs the
// scan on the calling thread and returns its groups as JSON. Null means refused, failed or
// cancelled, with the reason in the last error.
KESTRION_API char* zent_find_duplicates_json(uint64_t minSizeBytes, uint32_t maxGroups, uint32_t maxFilesPerGroup) {
    if (!engineState().indexReady.load()) {
        refuse("Index is not ready yet. Wait for indexing to finish.");
        return nullptr;
    }
    if (const std::u16string images = imageDriveLetters(); !images.empty()) {
        char16_t letter = 0;
        {
            // This scope gives up indexLock before refuse takes lastErrorLock, as the lock order
            // demands.
            IndexReadView index(engineState());
            letter = imageDriveIn(*index, images);
        }
        if (letter != 0) {
            refuse(imageDriveRefusal(letter));
            return nullptr;
        }
    }
    DuplicateScan& scan = duplicateScan();
    // The exchange tests and claims in one step, so of two simultaneous callers only one sees
    // false.
    if (scan.running.exchange(true)) {
        refuse("Duplicate scan is already running.");
        return nullptr;
    }
    // Reset after the claim: a caller that was refused must not wipe the progress of the running
    // scan.
    scan.cancelRequested = false;
    scan.scannedFiles = 0;
    scan.totalFiles = 0;
    scan.groupsFound = 0;

    std::vector<DuplicateGroup> groups;
    const char* failure = nullptr;
    // An exception that escaped here would leave running set, and every later scan would be
    // refused.
    try {
        groups = findDuplicates(clampDuplicateLimits(minSizeBytes, maxGroups, maxFilesPerGroup));
    } catch (const std::system_error&) {
        failure = "Duplicate scan failed: a worker thread could not be started.";
    } catch (const std::bad_alloc&) {
        failure = "Duplicate scan failed: not enough memory.";
    } catch (...) {
        failure = "Duplicate scan failed.";
    }
    // Read while the slot is still held; once running is false, another caller may start a scan
    // and reset the flag.
    const bool cancelled = scan.cancelRequested.load();
    scan.running = false;
    if (failure != nullptr || cancelled) {
        scan.cancelRequested = false;
        // A failure is reported ahead of a cancel when both happened.
        refuse(failure != nullptr ? failure : "Duplicate scan cancelled.");
        return nullptr;
    }

    char* result = nullptr;
    // copyResultString reports its own failed allocation by returning null; the catch covers
    // building the JSON text.
    try {
        result = copyResultString(writeDuplicateGroupsJson(groups), "Failed to allocate duplicate results buffer.",
                                  ErrorSource::DuplicateScan);
    } catch (const std::bad_alloc&) {
        refuse("Failed to allocate duplicate results buffer.");
    }
    scan.cancelRequested = false;
    // After a null result the text just set must stay.
    if (result != nullptr) clearLastErrorOf(ErrorSource::DuplicateScan);
    return result;
}

// True means the request was placed, not that the scan has stopped: it ends at its next check of
// the flag.
KESTRION_API bool zent_cancel_duplicate_scan(void) {
    DuplicateScan& scan = duplicateScan();
    if (!scan.running.load()) return false;
    scan.cancelRequested = true;
    return true;
}

KESTRION_API char* zent_duplicate_scan_status_json(void) {
    try {
        return copyResultString(writeDuplicateStatusJson(readDuplicateStatus(duplicateScan())),
                                "Failed to allocate duplicate status buffer.");
    } catch (const std::bad_alloc&) {
        // Set as Engine's error, so a later successful scan does not clear it.
        setLastError("Failed to allocate duplicate status buffer.");
        return nullptr;
    }
}

}  // extern "C"
