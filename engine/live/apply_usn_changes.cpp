#include "engine/live/apply_usn_changes.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "base/path_text.h"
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

bool oldNameOnly(const UsnChange& change) {
    return (change.reason & usnReasonRenameOldName) != 0 && (change.reason & usnReasonRenameNewName) == 0 &&
           (change.reason & usnReasonFileDelete) == 0;
}

// The old-name half of a rename carries nothing new (only which name of a
// file the new-name half replaces); the new-name half does.
bool carriesChange(const UsnChange& change) {
    return change.fileReference != 0 && !change.name.empty() && !oldNameOnly(change);
}

// A new name of a file with several names, or one of its names gone:
// its other names are looked up too, to tell which of them still exist.
bool asksOtherNames(const UsnChange& change) {
    return (change.reason & (usnReasonRenameNewName | usnReasonHardLinkChange)) != 0;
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
    std::unordered_map<std::u16string_view, const FileLookup*> lookupAt;  // by path
    ReferenceMap<size_t> missedAt;
    std::vector<FileLookup>& missed;

    BatchLookups(const std::vector<FileLookup>& read, std::vector<FileLookup>& missedLookups) : missed(missedLookups) {
        for (const FileLookup& lookup : read) lookupAt[lookup.path] = &lookup;
    }

    // What the disk said of the file at path, or null when it was not asked.
    const FileLookup* at(uint64_t reference, std::u16string_view path) const {
        const auto found = lookupAt.find(path);
        return found != lookupAt.end() && found->second->fileReference == reference ? found->second : nullptr;
    }
};

// The entry of reference whose path is exactly path, or none.
uint32_t nameAt(const InstalledIndex& installed, const std::vector<uint32_t>& names, std::u16string_view path) {
    std::u16string scratch;
    for (const uint32_t position : names) {
        if (pathAt(installed, position, scratch); scratch == path) return position;
    }
    return ReferenceTable::none;
}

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
// Its record takes the times looked up for that path (none when the batch
// also moved a folder above it: a search then reads them from the disk).
void applyFolderChange(InstalledIndex& installed, PathResolver& paths, const BatchLookups& lookups,
                       const UsnChange& change, const std::u16string& oldPath, bool includeDirectories) {
    installed.directories[change.fileReference] =
        DirectoryEntry{change.parentReference, change.name, true};
    paths.stale = true;
    const std::u16string newPath = paths.resolve(change.fileReference);
    if (!newPath.empty()) {
        if (!oldPath.empty() && oldPath != newPath) {
            renamePathPrefix(installed, oldPath, newPath, change.fileReference, change.parentReference);
        }
        if (includeDirectories) {
            const FileLookup* known = lookups.at(change.fileReference, newPath);
            upsertRecord(installed, change.fileReference, change.parentReference, newPath, true,
                         known != nullptr && known->found ? &known->attributes : nullptr);
        } else {
            removeRecord(installed, change.fileReference);
        }
    } else if (!oldPath.empty()) {
        removeRecordsUnder(installed, oldPath);  // no longer reachable from the root
    } else {
        removeRecord(installed, change.fileReference);
    }
}

// Which entry of the file a change at path is about: the one already at
// that path; else the name an old-name half of this batch gave up; else,
// for a file of one name, that name (moved or renamed); else none, a name
// more. A file with several names loses those the disk no longer has.
uint32_t entryForChange(InstalledIndex& installed, const BatchLookups& lookups, const UsnChange& change,
                        std::u16string_view path, const std::u16string* renamedFrom) {
    std::vector<uint32_t> names = positionsOf(installed, change.fileReference);
    if (const uint32_t same = nameAt(installed, names, path); same != ReferenceTable::none) return same;
    if (renamedFrom != nullptr) {
        if (const uint32_t old = nameAt(installed, names, *renamedFrom); old != ReferenceTable::none) return old;
    }
    const bool linkChange = (change.reason & usnReasonHardLinkChange) != 0;
    if (names.size() == 1 && !linkChange) return names.front();
    if (names.size() > 1 && asksOtherNames(change)) {
        // Removed from the last position down, so the positions left stay valid.
        std::sort(names.begin(), names.end(), std::greater<>());
        std::u16string scratch;
        for (const uint32_t position : names) {
            pathAt(installed, position, scratch);
            const FileLookup* lookup = lookups.at(change.fileReference, scratch);
            if (lookup != nullptr && !lookup->found) removeAt(installed, position);
        }
    }
    return ReferenceTable::none;
}

// A file that appeared, changed, was renamed or moved (or a folder that has
// become a file), or got or lost one of its names: its entry at the path
// its folder gives it now. Links share their size and times, so every name
// of the file takes the attributes read.
void applyFileChange(InstalledIndex& installed, PathResolver& paths, BatchLookups& lookups, const UsnChange& change,
                     bool wasFolder, const std::u16string& oldPath, const std::u16string* renamedFrom) {
    if (wasFolder && !oldPath.empty()) {  // a folder has become a file
        removeSubtree(installed, change.fileReference, oldPath);
        paths.stale = true;
    }
    const std::u16string folder = paths.resolve(change.parentReference);
    if (folder.empty()) {
        // Its folder is unknown or unreachable; other names of a file keep theirs.
        if (positionsOf(installed, change.fileReference).size() <= 1) removeRecord(installed, change.fileReference);
        return;
    }
    std::u16string path = childPath(folder, change.name);
    const FileLookup* known = lookups.at(change.fileReference, path);
    if (known != nullptr && !known->found && (change.reason & usnReasonHardLinkChange) != 0) {
        // A name taken from the file: only that entry goes.
        const uint32_t gone = nameAt(installed, positionsOf(installed, change.fileReference), path);
        if (gone != ReferenceTable::none) removeAt(installed, gone);
        return;
    }
    const uint32_t entry = entryForChange(installed, lookups, change, path, renamedFrom);
    if (known != nullptr) {
        const FileAttributes* attributes = known->found ? &known->attributes : nullptr;
        upsertRecordAt(installed, entry, change.fileReference, change.parentReference, std::move(path), false,
                       attributes);
        if (attributes != nullptr) {
            for (const uint32_t name : positionsOf(installed, change.fileReference)) {
                setDetailsAt(installed, name, *attributes);
            }
        }
    } else {
        // Its folder came or moved in this batch: asked after the lock.
        std::vector<FileLookup>& missed = lookups.missed;
        const auto [at, added] = lookups.missedAt.try_emplace(change.fileReference, missed.size());
        if (added) missed.push_back({change.fileReference, path, false, {}});
        else missed[at->second].path = path;
        upsertRecordAt(installed, entry, change.fileReference, change.parentReference, std::move(path), false,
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
    ReferenceSet namesAsked;
    for (const UsnChange& change : batch) {
        if (!carriesChange(change) || (change.reason & usnReasonFileDelete) != 0) continue;
        const std::u16string folder = paths.resolve(change.parentReference);
        if (!folder.empty()) lookups.push_back({change.fileReference, childPath(folder, change.name), false, {}});
        if (change.isDirectory || !asksOtherNames(change) || namesAsked.count(change.fileReference) != 0) continue;
        const std::vector<uint32_t> names = positionsOf(installed, change.fileReference);
        if (names.size() < 2) continue;
        namesAsked.insert(change.fileReference);
        for (const uint32_t position : names) lookups.push_back({change.fileReference, pathAt(installed, position), false, {}});
    }
    return lookups;
}

void readLookups(std::vector<FileLookup>& lookups) {
    for (FileLookup& lookup : lookups) lookup.found = readFileAttributes(lookup.path, lookup.attributes);
}

void fillLookedUp(InstalledIndex& installed, const std::vector<FileLookup>& lookups) {
    for (const FileLookup& lookup : lookups) {
        const uint32_t position = nameAt(installed, positionsOf(installed, lookup.fileReference), lookup.path);
        if (!lookup.found || position == ReferenceTable::none) continue;
        const bool unknown = installed.size[position] == 0 && installed.createdUnix[position] == 0 &&
                             installed.modifiedUnix[position] == 0;
        if (installed.isDirectory[position] != 0 || !unknown) continue;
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
    // Files whose old-name half came in this batch, with the path it named.
    ReferenceMap<std::u16string> renamedFrom;

    for (const UsnChange& change : batch) {
        if (oldNameOnly(change) && !change.isDirectory && change.fileReference != 0 && !change.name.empty()) {
            const std::u16string folder = paths.resolve(change.parentReference);
            if (!folder.empty()) renamedFrom[change.fileReference] = childPath(folder, change.name);
            continue;
        }
        if (!carriesChange(change)) continue;
        // A new name an engine path cannot carry (a lone surrogate, a
        // backslash) takes the item and its subtree out, as a delete would.
        const bool deleted = (change.reason & usnReasonFileDelete) != 0 || !isHoldableName(change.name);

        std::u16string oldPath;
        const auto known = installed.directories.find(change.fileReference);
        const bool wasFolder = known != installed.directories.end() && known->second.isDirectory;
        if (wasFolder) oldPath = paths.resolve(change.fileReference);

        if (deleted) {
            applyDeletion(installed, paths, change, wasFolder, oldPath);
        } else if (change.isDirectory) {
            applyFolderChange(installed, paths, lookups, change, oldPath, includeDirectories);
        } else {
            const auto renamed = renamedFrom.find(change.fileReference);
            const bool paired = renamed != renamedFrom.end() && (change.reason & usnReasonRenameNewName) != 0;
            applyFileChange(installed, paths, lookups, change, wasFolder, oldPath, paired ? &renamed->second : nullptr);
            if (paired) renamedFrom.erase(renamed);
        }
    }
    return true;
}
