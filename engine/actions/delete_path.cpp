#include "engine/actions/delete_path.h"

#include <mutex>
#include <shared_mutex>
#include <string>

#include "engine/core/case_compare.h"
#include "engine/core/engine_state.h"
#include "engine/core/errors.h"
#include "engine/core/image_drives.h"
#include "engine/core/text.h"
#include "include/kestrion.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/item_removal.h"
#include "platform/system_errors.h"

bool deleteOrRecycle(std::u16string_view path, bool toRecycleBin) {
    const RemovalResult result = removeItem(path, toRecycleBin);
    if (result.code != 0) {
        setLastError(platformFailureMessage(
            toRecycleBin ? "Failed to move item to the Recycle Bin." : "Failed to delete item.", result.code));
        return false;
    }
    if (result.aborted) {
        setLastError(toRecycleBin ? "Move to Recycle Bin cancelled." : "Delete cancelled.");
        return false;
    }
    return true;
}

void removeDeletedRecord(InstalledIndex& installed, std::u16string_view path) {
    for (size_t position = 0; position < installed.records.size(); ++position) {
        const FileRecord& record = installed.records[position];
        if (record.path.size() != path.size() || !equalsIgnoreCase(record.path, path)) continue;
        const uint64_t reference = record.fileReference;
        installed.directories.erase(reference);
        auto mapped = installed.positions.find(reference);
        if (mapped != installed.positions.end() && mapped->second == position) {
            removeRecord(installed, reference);
        } else {
            // Several drives indexed together may share a reference, and the
            // position map then names another record: remove this one by its
            // place, not the one the map names.
            if (position + 1 != installed.records.size()) {
                installed.records[position] = std::move(installed.records.back());
            }
            installed.records.pop_back();
            rebuildPositions(installed);
        }
        return;
    }
}

extern "C" KESTRION_API bool zent_delete_path(const char* path, bool toRecycleBin) {
    try {
        const std::u16string target = utf8ToWide(path != nullptr ? path : "");
        if (target.empty()) {
            setLastError("Delete failed: empty path.");
            return false;
        }
        if (const char16_t letter = imageDriveOf(target, imageDriveLetters())) {
            setLastError(imageDriveRefusal(letter));
            return false;
        }
        FileAttributes attributes;
        if (!readFileAttributes(target, attributes)) {
            setLastError(platformFailureMessage("Delete failed: path not found.", lastSystemError()));
            return false;
        }
        if (!deleteOrRecycle(target, toRecycleBin)) return false;
        EngineState& state = engineState();
        {
            std::unique_lock<std::shared_mutex> lock(state.indexLock);
            removeDeletedRecord(state.index, target);
            state.indexedFileCount.store(static_cast<int64_t>(state.index.records.size()));
        }
        clearLastError();
        return true;
    } catch (...) {
        setLastError("Failed to delete item.");
        return false;
    }
}
