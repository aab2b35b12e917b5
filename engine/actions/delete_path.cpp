#include "engine/actions/delete_path.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_set>

#include "base/utf_text.h"
#include "base/win32_errors.h"
#include "engine/core/engine_state.h"
#include "engine/core/errors.h"
#include "engine/core/image_drives.h"
#include "engine/core/index_views.h"
#include "engine/live/deleted_items.h"
#include "include/kestrion.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/item_removal.h"
#include "platform/system_errors.h"

namespace {

// How the index spells the item: as given when a record lies at or below that
// path, so a case twin on a case-sensitive drive is never taken for it; else
// as the first record that matches ignoring case.
std::u16string indexSpelling(const InstalledIndex& installed, std::u16string_view path) {
    std::u16string entry;
    for (size_t i = 0; i < entryCount(installed); ++i) {
        pathAt(installed, i, entry);
        if (isSameOrBelowExactly(entry, path)) return std::u16string(path);
    }
    for (size_t i = 0; i < entryCount(installed); ++i) {
        pathAt(installed, i, entry);
        if (isSameOrBelow(entry, path)) return entry.substr(0, path.size());
    }
    return std::u16string(path);
}

std::string failureMessage(const DeleteOutcome& outcome, bool toRecycleBin) {
    if (outcome.aborted) return toRecycleBin ? "Move to Recycle Bin cancelled." : "Delete cancelled.";
    std::string message = platformFailureMessage(
        toRecycleBin ? "Failed to move item to the Recycle Bin." : "Failed to delete item.", outcome.code);
    if (!outcome.removed.empty()) message += " Part of the folder was deleted.";
    return message;
}

}  // namespace

DeleteOutcome deleteOrRecycle(const DeleteTarget& target, bool toRecycleBin) {
    DeleteOutcome outcome;
    if (target.refusal != 0) {
        outcome.code = target.refusal;
        return outcome;
    }
    // The Recycle Bin takes a folder as one item; a permanent delete removes
    // it item by item, so no link inside is ever followed.
    const RemovalPlan plan = planRemoval(target.path, !toRecycleBin);
    outcome.wholeFolder = plan.wholeFolder;
    if (plan.code != 0) {
        outcome.code = plan.code;
        return outcome;
    }
    if (toRecycleBin) {
        runRemovalStepHook(target.path);
        const RemovalResult result = moveToRecycleBin(target.path, plan.identity);
        outcome.code = result.code;
        outcome.aborted = result.code == 0 && result.aborted;
        return outcome;
    }
    const RemovalProgress progress = runRemovalPlan(plan);
    outcome.code = progress.code;
    if (progress.code != 0) {
        for (size_t step = 0; step < plan.steps.size(); ++step) {
            if (progress.removed[step]) outcome.removed.push_back(plan.steps[step].path);
        }
    }
    return outcome;
}

bool removeDeletedRecord(InstalledIndex& installed, std::u16string_view path) {
    uint32_t position = positionAtPath(installed, path);
    if (position == ReferenceTable::none) position = positionAtPath(installed, path, true);
    if (position == ReferenceTable::none) return false;
    installed.directories.erase(installed.fileReference[position]);
    // By its place, not its reference: several drives indexed together may
    // share a reference, and the position map then names another record.
    removeAt(installed, position);
    return true;
}

size_t forgetDeletedItems(InstalledIndex& installed, std::u16string_view path, const DeleteOutcome& outcome) {
    if (outcome.code != 0 || outcome.aborted) {
        if (outcome.removed.empty()) return 0;
        // Each removed item under the index's spelling of the folder.
        const std::u16string spelling = indexSpelling(installed, path);
        std::unordered_set<std::u16string> gone;
        for (const std::u16string& removed : outcome.removed) gone.insert(spelling + removed.substr(path.size()));
        return removeRecordsAtPaths(installed, gone);
    }
    if (outcome.wholeFolder) return removeRecordsAtOrBelow(installed, indexSpelling(installed, path));
    return removeDeletedRecord(installed, path) ? 1 : 0;
}

extern "C" KESTRION_API bool zent_delete_path(const char* path, uint8_t recycleFlag) {
    const bool toRecycleBin = recycleFlag != 0;
    try {
        const std::u16string given = utf8ToWide(path != nullptr ? path : "");
        if (given.empty()) {
            setLastError("Delete failed: empty path.");
            return false;
        }
        // Bytes that are not UTF-8 would decode to U+FFFD and name another
        // file; no indexed path is ever written that way.
        if (!isWellFormedUtf8(path)) {
            setLastError(platformFailureMessage("Delete failed: path not found.", win32_error::invalidName));
            return false;
        }
        const DeleteTarget target = normalizeDeletePath(given);
        if (const char16_t letter = imageDriveOf(target.path, imageDriveLetters())) {
            setLastError(imageDriveRefusal(letter));
            return false;
        }
        FileAttributes attributes;
        if (!readFileAttributes(target.path, attributes)) {
            setLastError(platformFailureMessage("Delete failed: path not found.", lastSystemError()));
            return false;
        }
        const DeleteOutcome outcome = deleteOrRecycle(target, toRecycleBin);
        {
            // Hosts that cache answers by revision must see the rows go.
            IndexCommitView index(engineState());
            // A watcher batch that scanned before this delete must not bring
            // back what it removed.
            if (outcome.code == 0 && !outcome.aborted) noteDeletedItem(target.path);
            for (const std::u16string& removed : outcome.removed) noteDeletedItem(removed);
            if (forgetDeletedItems(*index, target.path, outcome) != 0) index.changed();
        }
        if (outcome.code != 0 || outcome.aborted) {
            setLastError(failureMessage(outcome, toRecycleBin));
            return false;
        }
        clearLastError();
        return true;
    } catch (...) {
        setLastError("Failed to delete item.");
        return false;
    }
}
