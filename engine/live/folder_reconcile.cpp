#include "engine/live/folder_reconcile.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/file_categories.h"
#include "base/path_text.h"
#include "engine/index/entry_paths.h"
#include "engine/index/indexed_drive.h"
#include "engine/index/record_details.h"
#include "platform/files.h"
#include "platform/folder_listing.h"

namespace {

bool isDriveRoot(std::u16string_view path) { return path.size() == 3 && path[1] == u':' && path[2] == u'\\'; }

// "T:\a\b" -> "T:\a", "T:\a" -> "T:\"; empty for a root or a bare name.
std::u16string_view parentFolder(std::u16string_view path) {
    if (isDriveRoot(path)) return {};
    const size_t slash = path.rfind(u'\\');
    if (slash == std::u16string_view::npos) return {};
    if (slash == 2 && path[1] == u':') return path.substr(0, 3);
    return path.substr(0, slash);
}

std::u16string normalizedFolder(std::u16string folder) {
    while (folder.size() > 3 && folder.back() == u'\\') folder.pop_back();
    return folder;
}

// One allocation per entry: a scan makes one of these for every entry of a tree.
std::u16string childPath(std::u16string_view folder, std::u16string_view name) {
    std::u16string path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    if (path.empty() || path.back() != u'\\') path += u'\\';
    path += name;
    return path;
}

// Strictly below folder ("T:\\" or "T:\\a", as normalizedFolder leaves it).
bool strictlyBelow(std::u16string_view path, std::u16string_view folder) {
    if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
    return folder.back() == u'\\' || path[folder.size()] == u'\\';
}

// The entry of folder that path lies in or is: "T:\\a\\b\\c" below "T:\\a" gives "T:\\a\\b".
std::u16string_view childOnTheWay(std::u16string_view path, std::u16string_view folder) {
    const size_t start = folder.back() == u'\\' ? folder.size() : folder.size() + 1;
    const size_t end = path.find(u'\\', start);
    return end == std::u16string_view::npos ? path : path.substr(0, end);
}

// Whether the record already holds what the listing says of the file.
bool holdsDetails(const FileRecord& record, const FileAttributes& listed) {
    FileRecord details;
    setRecordDetails(details, listed.size, listed.creationTime, listed.lastWriteTime);
    return record.size == details.size && record.createdUnix == details.createdUnix &&
           record.modifiedUnix == details.modifiedUnix && record.changedUnix == details.changedUnix;
}

constexpr size_t fewScopesLimit = 16;

constexpr size_t npos = static_cast<size_t>(-1);
// Larger folders are searched through a map of their own entries.
constexpr size_t linearFolderLimit = 1024;

// One scan's entries by path, and which of them the index already has.
//
// A subtree scan lists the tree in the order a walk does, and the records of
// a walked drive are in that order too (changes only remove records or add
// them at the end), so the entry after the last one found is usually the
// next record's: most records are matched by one comparison, without
// hashing their paths. Any other record is looked for among the entries of
// its folder.
struct ScanLookup {
    const FolderScan* scan = nullptr;
    std::unordered_map<std::u16string_view, size_t> byPath;  // a scan of one folder's own entries
    std::unordered_map<std::u16string_view, const ListedFolder*> listed;
    std::unordered_map<const ListedFolder*, std::unordered_map<std::u16string_view, size_t>> largeFolders;
    size_t cursor = 0;
    std::vector<bool> present;

    void prepare(const FolderScan& scanned) {
        scan = &scanned;
        present.assign(scanned.entries.size(), false);
        if (!scanned.subtree) {
            byPath.reserve(scanned.entries.size());
            for (size_t e = 0; e < scanned.entries.size(); ++e) byPath.emplace(scanned.entries[e].path, e);
            return;
        }
        listed.reserve(scanned.listed.size());
        for (const ListedFolder& folder : scanned.listed) listed.emplace(folder.folder, &folder);
    }

    // The entry at path, or npos.
    size_t find(std::u16string_view path) {
        if (!scan->subtree) {
            const auto found = byPath.find(path);
            return found == byPath.end() ? npos : found->second;
        }
        const std::vector<ScannedEntry>& entries = scan->entries;
        if (cursor < entries.size() && entries[cursor].path == path) return cursor++;
        const auto folder = listed.find(parentFolder(path));
        if (folder == listed.end()) return npos;
        const ListedFolder& range = *folder->second;
        if (range.end - range.begin > linearFolderLimit) {
            auto [map, added] = largeFolders.try_emplace(&range);
            if (added) {
                map->second.reserve(range.end - range.begin);
                for (size_t e = range.begin; e < range.end; ++e) map->second.emplace(entries[e].path, e);
            }
            const auto found = map->second.find(path);
            if (found == map->second.end()) return npos;
            cursor = found->second + 1;
            return found->second;
        }
        for (size_t e = range.begin; e < range.end; ++e) {
            if (entries[e].path == path) {
                cursor = e + 1;
                return e;
            }
        }
        return npos;
    }
};

}  // namespace

std::vector<DirectoryChange> mergeChanges(std::vector<DirectoryChange> changes) {
    std::unordered_set<std::u16string> subtrees;
    for (DirectoryChange& change : changes) {
        change.folder = normalizedFolder(std::move(change.folder));
        if (change.subtree) subtrees.insert(change.folder);
    }
    const auto insideSubtree = [&](std::u16string_view folder, bool strictly) {
        if (!strictly && subtrees.count(std::u16string(folder))) return true;
        for (std::u16string_view up = parentFolder(folder); !up.empty(); up = parentFolder(up)) {
            if (subtrees.count(std::u16string(up))) return true;
        }
        return false;
    };
    std::vector<DirectoryChange> merged;
    std::unordered_set<std::u16string> taken;
    for (DirectoryChange& change : changes) {
        if (insideSubtree(change.folder, change.subtree)) continue;
        if (!taken.insert((change.subtree ? u"+" : u"-") + change.folder).second) continue;
        merged.push_back(std::move(change));
    }
    return merged;
}

FolderScan scanFolder(const DirectoryChange& change) {
    FolderScan scan;
    scan.folder = normalizedFolder(change.folder);
    scan.subtree = change.subtree;
    if (!readFileAttributes(scan.folder, scan.own) || !scan.own.isDirectory) {
        scan.exists = false;
        return scan;
    }
    // The walk's rules: reparse points are listed but not entered, and a
    // folder that cannot be listed is left out.
    std::vector<std::u16string> pending{scan.folder};
    FolderListing listing(true);
    FolderEntry entry;
    while (!pending.empty()) {
        const std::u16string folder = std::move(pending.back());
        pending.pop_back();
        if (!listing.open(folder)) continue;
        const size_t begin = scan.entries.size();
        while (listing.next(entry)) {
            if (entry.name == u"." || entry.name == u"..") continue;
            ScannedEntry& scanned = scan.entries.emplace_back();
            scanned.path = childPath(folder, entry.name);
            scanned.isDirectory = entry.isDirectory;
            scanned.isReparsePoint = entry.isReparsePoint;
            scanned.detailsKnown = entry.detailsKnown;
            scanned.details.size = entry.size;
            scanned.details.creationTime = entry.creationTime;
            scanned.details.lastWriteTime = entry.lastWriteTime;
            if (scan.subtree && entry.isDirectory && !entry.isReparsePoint) pending.push_back(scanned.path);
        }
        listing.close();
        scan.listed.push_back({folder, begin, scan.entries.size()});
    }
    return scan;
}

ReconcilePlan planReconcile(const InstalledIndex& installed, std::u16string_view rootPath,
                            const std::vector<FolderScan>& scans, bool includeDirectories, uint64_t firstReference) {
    ReconcilePlan plan;
    if (scans.empty()) return plan;
    std::vector<ScanLookup> lookups(scans.size());
    std::unordered_map<std::u16string_view, size_t> scopeOf;
    for (size_t i = 0; i < scans.size(); ++i) {
        lookups[i].prepare(scans[i]);
        scopeOf.emplace(scans[i].folder, i);
    }

    // Judges one record against a scope that holds it: the entry itself (own
    // entries of a folder, or anything of a subtree), else the folder on its
    // way down, which must still be there for the record to stay.
    const auto keepUnder = [&](ScanLookup& lookup, const FileRecord& record, std::u16string_view child) {
        if (!lookup.scan->exists) return false;
        const bool direct = child.size() == record.path.size();
        const std::u16string_view key = lookup.scan->subtree ? std::u16string_view(record.path) : child;
        const size_t found = lookup.find(key);
        if (found == npos) return false;
        const ScannedEntry& entry = lookup.scan->entries[found];
        if (lookup.scan->subtree || direct) {
            if (entry.isDirectory != record.isDirectory) return false;
            lookup.present[found] = true;
            if (entry.detailsKnown && !holdsDetails(record, entry.details)) {
                plan.refreshed.emplace_back(record.fileReference, &entry.details);
            }
            return true;
        }
        return entry.isDirectory && !entry.isReparsePoint;
    };
    // With few scopes (a burst, or the root after a load) each record is
    // compared with every scope's folder; with many, its parent folders are
    // looked up instead, which costs a hash per level of every record.
    const bool fewScopes = scans.size() <= fewScopesLimit;
    const auto keep = [&](const FileRecord& record) {
        const std::u16string_view path = record.path;
        if (fewScopes) {
            for (ScanLookup& lookup : lookups) {
                const std::u16string_view folder = lookup.scan->folder;
                if (!strictlyBelow(path, folder)) continue;
                if (!keepUnder(lookup, record, childOnTheWay(path, folder))) return false;
            }
            return true;
        }
        std::u16string_view child = path;
        for (std::u16string_view up = parentFolder(path); !up.empty(); child = up, up = parentFolder(up)) {
            const auto scope = scopeOf.find(up);
            if (scope != scopeOf.end() && !keepUnder(lookups[scope->second], record, child)) return false;
        }
        return true;
    };

    // New records are numbered after every reference of the drive's tag, so
    // none names another record.
    const char16_t tag = taggedLetter(firstReference);
    plan.nextReference = firstReference;
    EntryPaths paths(installed);
    FileRecord record;
    for (size_t i = 0; i < entryCount(installed); ++i) {
        record.fileReference = installed.fileReference[i];
        record.isDirectory = installed.isDirectory[i] != 0;
        record.size = installed.size[i];
        record.createdUnix = installed.createdUnix[i];
        record.modifiedUnix = installed.modifiedUnix[i];
        record.changedUnix = installed.changedUnix[i];
        paths.pathOf(i, record.path);
        if (taggedLetter(record.fileReference) == tag) {
            plan.nextReference = std::max(plan.nextReference, record.fileReference + 1);
        }
        const std::u16string_view path = record.path;
        if (path.compare(0, rootPath.size(), rootPath) != 0) continue;
        if (!keep(record)) {
            plan.gone.push_back(record.fileReference);
            continue;
        }
        // A scanned folder's own times changed with its entries.
        if (!record.isDirectory) continue;
        const auto scanned = scopeOf.find(path);
        if (scanned == scopeOf.end()) continue;
        const FolderScan& scan = scans[scanned->second];
        if (scan.exists && !holdsDetails(record, scan.own)) plan.refreshed.emplace_back(record.fileReference, &scan.own);
    }
    for (const ScanLookup& lookup : lookups) {
        for (size_t e = 0; e < lookup.present.size(); ++e) {
            if (lookup.present[e]) continue;
            const ScannedEntry& entry = lookup.scan->entries[e];
            if (entry.isDirectory && !includeDirectories) continue;
            plan.added.push_back(&entry);
        }
    }
    return plan;
}

bool applyReconcile(InstalledIndex& installed, const ReconcilePlan& plan) {
    // One by one: each removal moves the last record into the gap, with no
    // pass over the whole index while searches wait.
    for (uint64_t reference : plan.gone) removeRecord(installed, reference);
    bool changed = !plan.gone.empty();
    uint64_t reference = plan.nextReference;
    for (const ScannedEntry* entry : plan.added) {
        upsertRecord(installed, reference++, 0, entry->path, entry->isDirectory,
                     entry->detailsKnown ? &entry->details : nullptr);
        changed = true;
    }
    // A file that grew or was written, or a folder whose entries changed,
    // keeps its record; only its details change.
    for (const auto& [fileReference, details] : plan.refreshed) {
        const uint32_t position = positionOf(installed, fileReference);
        if (position == ReferenceTable::none) continue;
        setDetailsAt(installed, position, *details);
        changed = true;
    }
    return changed;
}

bool reconcileScans(InstalledIndex& installed, std::u16string_view rootPath, const std::vector<FolderScan>& scans,
                    bool includeDirectories, uint64_t firstReference) {
    return applyReconcile(installed, planReconcile(installed, rootPath, scans, includeDirectories, firstReference));
}
