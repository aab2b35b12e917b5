#include "engine/live/apply_usn_changes.h"

#include "engine/core/case_compare.h"
#include "engine/core/engine_state.h"
#include "engine/core/text.h"
#include "engine/index/resolve_path.h"
#include "engine/indexing/usn_record.h"

namespace {

// Paths are resolved against the current directory map: any change of the map
// empties the memo before the next resolution.
struct PathResolver {
    InstalledIndex& installed;
    ReferenceMap<std::u16string> memo;
    ReferenceSet visiting;
    bool stale = true;

    PathResolver(InstalledIndex& index, size_t batchSize) : installed(index) {
        memo.max_load_factor(1.0f);
        memo.reserve(batchSize * 2 + 8);
    }

    // The path of reference, or empty when it does not reach the root.
    std::u16string resolve(uint64_t reference) {
        if (stale) {
            // Node by node: clear() would wipe every bucket of the reserved
            // table, once per folder change of a large batch.
            for (auto entry = memo.begin(); entry != memo.end();) entry = memo.erase(entry);
            memo.emplace(installed.rootReference, installed.rootPath);
            stale = false;
        }
        if (!visiting.empty()) visiting.clear();
        std::u16string path;
        if (!resolvePath(installed.directories, installed.rootReference, installed.rootPath, reference, memo,
                         visiting, path)) {
            path.clear();
        }
        return path;
    }
};

void removeSubtree(InstalledIndex& installed, uint64_t reference, const std::u16string& path) {
    forgetSubtree(installed, reference);
    removeRecordsUnder(installed, path);
}

}  // namespace

void applyUsnChanges(InstalledIndex& installed, const std::vector<UsnChange>& batch, bool includeDirectories) {
    if (installed.rootReference == 0 || installed.rootPath.empty() || batch.empty()) return;
    PathResolver paths(installed, batch.size());

    for (const UsnChange& change : batch) {
        if (change.fileReference == 0 || change.name.empty()) continue;
        // A new name without a UTF-8 form (a lone surrogate) takes the item
        // and its subtree out of the index, as a delete would.
        const bool deleted = (change.reason & usnReasonFileDelete) != 0 || holdsLoneSurrogate(change.name);
        const bool oldName = (change.reason & usnReasonRenameOldName) != 0;
        const bool newName = (change.reason & usnReasonRenameNewName) != 0;
        if (oldName && !newName && !deleted) continue;  // the new-name half carries the change

        std::u16string oldPath;
        const auto known = installed.directories.find(change.fileReference);
        const bool wasFolder = known != installed.directories.end() && known->second.isDirectory;
        if (wasFolder) oldPath = paths.resolve(change.fileReference);

        if (deleted) {
            if (wasFolder && !oldPath.empty()) {
                removeSubtree(installed, change.fileReference, oldPath);
                paths.stale = true;
            } else {
                if (installed.directories.erase(change.fileReference) != 0) paths.stale = true;
                removeRecord(installed, change.fileReference);
            }
        } else if (change.isDirectory) {
            installed.directories[change.fileReference] =
                DirectoryEntry{change.parentReference, change.name, true};
            paths.stale = true;
            const std::u16string newPath = paths.resolve(change.fileReference);
            if (!newPath.empty()) {
                if (!oldPath.empty() && !equalsIgnoreCase(oldPath, newPath)) {
                    renamePathPrefix(installed, oldPath, newPath, change.fileReference, change.parentReference);
                }
                if (includeDirectories) {
                    upsertRecord(installed, change.fileReference, change.parentReference, newPath, true);
                } else {
                    removeRecord(installed, change.fileReference);
                }
            } else if (!oldPath.empty()) {
                removeRecordsUnder(installed, oldPath);  // no longer reachable from the root
            } else {
                removeRecord(installed, change.fileReference);
            }
        } else {
            if (wasFolder && !oldPath.empty()) {  // a folder has become a file
                removeSubtree(installed, change.fileReference, oldPath);
                paths.stale = true;
            }
            std::u16string path = paths.resolve(change.parentReference);
            if (!path.empty()) {
                if (path.back() != u'\\') path.push_back(u'\\');
                path += change.name;
                upsertRecord(installed, change.fileReference, change.parentReference, std::move(path), false);
                if (installed.directories.erase(change.fileReference) != 0) paths.stale = true;
            } else {
                removeRecord(installed, change.fileReference);
            }
        }
    }

    EngineState& state = engineState();
    state.indexedFileCount.store(static_cast<int64_t>(installed.records.size()));
    state.indexRevision.fetch_add(1);
}
