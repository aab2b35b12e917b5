#include "engine/live/apply_usn_changes.h"

#include "base/utf_text.h"
#include "engine/index/resolve_path.h"
#include "engine/indexing/usn_record.h"

namespace {

// Paths are resolved against the current directory map: any change of the map
// empties the memo before the next resolution.
struct PathResolver {
    const InstalledIndex& installed;
    const VolumeRoot& root;
    ReferenceMap<std::u16string> memo;
    ReferenceSet visiting;
    bool stale = true;

    PathResolver(const InstalledIndex& index, const VolumeRoot& volumeRoot, size_t batchSize)
        : installed(index), root(volumeRoot) {
        memo.max_load_factor(1.0f);
        memo.reserve(batchSize * 2 + 8);
    }

    // The path of reference, or empty when it does not reach the root.
    std::u16string resolve(uint64_t reference) {
        if (stale) {
            // Node by node: clear() would wipe every bucket of the reserved
            // table, once per folder change of a large batch.
            for (auto entry = memo.begin(); entry != memo.end();) entry = memo.erase(entry);
            memo.emplace(root.reference, root.path);
            stale = false;
        }
        if (!visiting.empty()) visiting.clear();
        std::u16string path;
        if (!resolvePath(installed.directories, root.reference, root.path, reference, memo, visiting, path)) {
            path.clear();
        }
        return path;
    }
};

void removeSubtree(InstalledIndex& installed, uint64_t reference, const std::u16string& path) {
    forgetSubtree(installed, reference);
    removeRecordsUnder(installed, path);
}

// The old-name half of a rename carries nothing new; the new-name half does.
bool carriesChange(const UsnChange& change) {
    if (change.fileReference == 0 || change.name.empty()) return false;
    const bool oldNameOnly = (change.reason & usnReasonRenameOldName) != 0 &&
                             (change.reason & usnReasonRenameNewName) == 0;
    return !oldNameOnly || (change.reason & usnReasonFileDelete) != 0;
}

// The path of a file named name in the folder at folderPath.
std::u16string childPath(std::u16string folderPath, const std::u16string& name) {
    if (folderPath.back() != u'\\') folderPath.push_back(u'\\');
    folderPath += name;
    return folderPath;
}

// Where the files of a batch get their attributes: the lookups read before
// the lock, or, for a path the batch itself made, a lookup after it (missed).
struct BatchLookups {
    ReferenceMap<const FileLookup*> lookupOf;  // the last lookup of each file
    ReferenceMap<size_t> missedAt;
    std::vector<FileLookup>& missed;

    BatchLookups(const std::vector<FileLookup>& read, std::vector<FileLookup>& missedLookups) : missed(missedLookups) {
        for (const FileLookup& lookup : read) lookupOf[lookup.fileReference] = &lookup;
    }
};

// A deleted item, or one whose new name cannot be carried: it leaves the
// index, a folder with its subtree.
void applyDeletion(InstalledIndex& installed, PathResolver& paths, const UsnChange& change, bool wasFolder,
                   const std::u16string& oldPath) {
    if (wasFolder && !oldPath.empty()) {
        removeSubtree(installed, change.fileReference, oldPath);
        paths.stale = true;
    } else {
        if (installed.directories.erase(change.fileReference) != 0) paths.stale = true;
        removeRecord(installed, change.fileReference);
    }
}

// A folder that appeared, was renamed or moved: its subtree follows it to
// the new path, or leaves the index when the folder no longer reaches the root.
void applyFolderChange(InstalledIndex& installed, PathResolver& paths, const UsnChange& change,
                       const std::u16string& oldPath, bool includeDirectories) {
    installed.directories[change.fileReference] =
        DirectoryEntry{change.parentReference, change.name, true};
    paths.stale = true;
    const std::u16string newPath = paths.resolve(change.fileReference);
    if (!newPath.empty()) {
        if (!oldPath.empty() && oldPath != newPath) {
            renamePathPrefix(installed, oldPath, newPath, change.fileReference, change.parentReference);
        }
        if (includeDirectories) {
            upsertRecord(installed, change.fileReference, change.parentReference, newPath, true, nullptr);
        } else {
            removeRecord(installed, change.fileReference);
        }
    } else if (!oldPath.empty()) {
        removeRecordsUnder(installed, oldPath);  // no longer reachable from the root
    } else {
        removeRecord(installed, change.fileReference);
    }
}

// A file that appeared, changed, was renamed or moved (or a folder that has
// become a file): its record at the path its folder gives it now.
void applyFileChange(InstalledIndex& installed, PathResolver& paths, BatchLookups& lookups, const UsnChange& change,
                     bool wasFolder, const std::u16string& oldPath) {
    if (wasFolder && !oldPath.empty()) {  // a folder has become a file
        removeSubtree(installed, change.fileReference, oldPath);
        paths.stale = true;
    }
    const std::u16string folder = paths.resolve(change.parentReference);
    if (folder.empty()) {
        removeRecord(installed, change.fileReference);
        return;
    }
    std::u16string path = childPath(folder, change.name);
    const auto lookup = lookups.lookupOf.find(change.fileReference);
    if (lookup != lookups.lookupOf.end() && lookup->second->path == path) {
        const FileLookup& known = *lookup->second;
        upsertRecord(installed, change.fileReference, change.parentReference, std::move(path), false,
                     known.found ? &known.attributes : nullptr);
    } else {
        // Its folder came or moved in this batch: asked after the lock.
        std::vector<FileLookup>& missed = lookups.missed;
        const auto [at, added] = lookups.missedAt.try_emplace(change.fileReference, missed.size());
        if (added) missed.push_back({change.fileReference, path, false, {}});
        else missed[at->second].path = path;
        upsertRecord(installed, change.fileReference, change.parentReference, std::move(path), false,
                     nullptr);
    }
    if (installed.directories.erase(change.fileReference) != 0) paths.stale = true;
}

}  // namespace

VolumeRoot installedRoot(const InstalledIndex& installed) {
    return VolumeRoot{installed.rootReference, installed.rootPath};
}

std::vector<FileLookup> lookupsForBatch(const InstalledIndex& installed, const std::vector<UsnChange>& batch) {
    return lookupsForBatch(installed, installedRoot(installed), batch);
}

std::vector<FileLookup> lookupsForBatch(const InstalledIndex& installed, const VolumeRoot& root,
                                        const std::vector<UsnChange>& batch) {
    std::vector<FileLookup> lookups;
    if (root.reference == 0 || root.path.empty()) return lookups;
    PathResolver paths(installed, root, batch.size());
    for (const UsnChange& change : batch) {
        if (!carriesChange(change) || change.isDirectory || (change.reason & usnReasonFileDelete) != 0) continue;
        const std::u16string folder = paths.resolve(change.parentReference);
        if (!folder.empty()) lookups.push_back({change.fileReference, childPath(folder, change.name), false, {}});
    }
    return lookups;
}

void readLookups(std::vector<FileLookup>& lookups) {
    for (FileLookup& lookup : lookups) lookup.found = readFileAttributes(lookup.path, lookup.attributes);
}

void fillLookedUp(InstalledIndex& installed, const std::vector<FileLookup>& lookups) {
    for (const FileLookup& lookup : lookups) {
        const uint32_t position = positionOf(installed, lookup.fileReference);
        if (!lookup.found || position == ReferenceTable::none) continue;
        const bool unknown = installed.size[position] == 0 && installed.createdUnix[position] == 0 &&
                             installed.modifiedUnix[position] == 0;
        if (installed.isDirectory[position] != 0 || !unknown || pathAt(installed, position) != lookup.path) continue;
        // Filling in what was unknown changes no answer (a search reads
        // unknown details from the disk), so the revision stays.
        setDetailsAt(installed, position, lookup.attributes);
    }
}

void applyUsnChanges(InstalledIndex& installed, const std::vector<UsnChange>& batch, bool includeDirectories) {
    std::vector<FileLookup> lookups = lookupsForBatch(installed, batch);
    readLookups(lookups);
    std::vector<FileLookup> missed;
    applyUsnChanges(installed, batch, includeDirectories, lookups, missed);
    readLookups(missed);
    fillLookedUp(installed, missed);
}

bool applyUsnChanges(InstalledIndex& installed, const std::vector<UsnChange>& batch, bool includeDirectories,
                     const std::vector<FileLookup>& read, std::vector<FileLookup>& missed) {
    return applyUsnChanges(installed, installedRoot(installed), batch, includeDirectories, read, missed);
}

bool applyUsnChanges(InstalledIndex& installed, const VolumeRoot& root, const std::vector<UsnChange>& batch,
                     bool includeDirectories, const std::vector<FileLookup>& read, std::vector<FileLookup>& missed) {
    if (root.reference == 0 || root.path.empty() || batch.empty()) return false;
    PathResolver paths(installed, root, batch.size());
    BatchLookups lookups(read, missed);

    for (const UsnChange& change : batch) {
        if (!carriesChange(change)) continue;
        // A new name without a UTF-8 form (a lone surrogate) takes the item
        // and its subtree out of the index, as a delete would.
        const bool deleted = (change.reason & usnReasonFileDelete) != 0 || holdsLoneSurrogate(change.name);

        std::u16string oldPath;
        const auto known = installed.directories.find(change.fileReference);
        const bool wasFolder = known != installed.directories.end() && known->second.isDirectory;
        if (wasFolder) oldPath = paths.resolve(change.fileReference);

        if (deleted) {
            applyDeletion(installed, paths, change, wasFolder, oldPath);
        } else if (change.isDirectory) {
            applyFolderChange(installed, paths, change, oldPath, includeDirectories);
        } else {
            applyFileChange(installed, paths, lookups, change, wasFolder, oldPath);
        }
    }
    return true;
}
