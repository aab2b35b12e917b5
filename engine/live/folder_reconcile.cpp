#include "engine/live/folder_reconcile.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/index/categories.h"
#include "engine/index/path_text.h"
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

std::u16string childPath(std::u16string_view folder, std::u16string_view name) {
    std::u16string path(folder);
    if (path.empty() || path.back() != u'\\') path += u'\\';
    path += name;
    return path;
}

// One scan's entries by path, and which of them the index already has.
struct ScanLookup {
    const FolderScan* scan = nullptr;
    std::unordered_map<std::u16string_view, size_t> byPath;
    std::vector<bool> present;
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
    FileAttributes attributes;
    if (!readFileAttributes(scan.folder, attributes) || !attributes.isDirectory) {
        scan.exists = false;
        return scan;
    }
    // The walk's rules: reparse points are listed but not entered, and a
    // folder that cannot be listed is left out.
    std::vector<std::u16string> pending{scan.folder};
    FolderListing listing;
    FolderEntry entry;
    while (!pending.empty()) {
        const std::u16string folder = std::move(pending.back());
        pending.pop_back();
        if (!listing.open(folder)) continue;
        while (listing.next(entry)) {
            if (entry.name == u"." || entry.name == u"..") continue;
            ScannedEntry& scanned = scan.entries.emplace_back();
            scanned.path = childPath(folder, entry.name);
            scanned.isDirectory = entry.isDirectory;
            scanned.isReparsePoint = entry.isReparsePoint;
            if (scan.subtree && entry.isDirectory && !entry.isReparsePoint) pending.push_back(scanned.path);
        }
        listing.close();
    }
    return scan;
}

bool reconcileScans(InstalledIndex& installed, std::u16string_view rootPath, const std::vector<FolderScan>& scans,
                    bool includeDirectories, uint64_t firstReference) {
    if (scans.empty()) return false;
    std::vector<ScanLookup> lookups(scans.size());
    std::unordered_map<std::u16string_view, size_t> scopeOf;
    for (size_t i = 0; i < scans.size(); ++i) {
        ScanLookup& lookup = lookups[i];
        lookup.scan = &scans[i];
        lookup.present.assign(scans[i].entries.size(), false);
        lookup.byPath.reserve(scans[i].entries.size());
        for (size_t e = 0; e < scans[i].entries.size(); ++e) lookup.byPath.emplace(scans[i].entries[e].path, e);
        scopeOf.emplace(scans[i].folder, i);
    }

    // Judges one record against a scope that holds it: the entry itself (own
    // entries of a folder, or anything of a subtree), else the folder on its
    // way down, which must still be there for the record to stay.
    const auto keepUnder = [&](ScanLookup& lookup, const FileRecord& record, std::u16string_view child) {
        if (!lookup.scan->exists) return false;
        const bool direct = child.size() == record.path.size();
        const std::u16string_view key = lookup.scan->subtree ? std::u16string_view(record.path) : child;
        const auto found = lookup.byPath.find(key);
        if (found == lookup.byPath.end()) return false;
        const ScannedEntry& entry = lookup.scan->entries[found->second];
        if (lookup.scan->subtree || direct) {
            if (entry.isDirectory != record.isDirectory) return false;
            lookup.present[found->second] = true;
            return true;
        }
        return entry.isDirectory && !entry.isReparsePoint;
    };

    uint64_t nextReference = firstReference;
    std::vector<bool> gone(installed.records.size(), false);
    bool changed = false;
    for (size_t i = 0; i < installed.records.size(); ++i) {
        const FileRecord& record = installed.records[i];
        const std::u16string_view path = record.path;
        if (path.compare(0, rootPath.size(), rootPath) != 0) continue;
        nextReference = std::max(nextReference, record.fileReference + 1);
        std::u16string_view child = path;
        for (std::u16string_view up = parentFolder(path); !up.empty(); child = up, up = parentFolder(up)) {
            const auto scope = scopeOf.find(up);
            if (scope == scopeOf.end()) continue;
            if (!keepUnder(lookups[scope->second], record, child)) {
                gone[i] = true;
                changed = true;
                break;
            }
        }
    }
    if (changed) {
        size_t position = 0;
        std::erase_if(installed.records, [&](const FileRecord&) { return gone[position++]; });
    }
    for (const ScanLookup& lookup : lookups) {
        for (size_t e = 0; e < lookup.present.size(); ++e) {
            if (lookup.present[e]) continue;
            const ScannedEntry& entry = lookup.scan->entries[e];
            if (entry.isDirectory && !includeDirectories) continue;
            FileRecord& record = installed.records.emplace_back();
            record.fileReference = nextReference++;
            record.path = entry.path;
            record.extension = extensionOf(fileNameOf(entry.path));
            record.isDirectory = entry.isDirectory;
            record.category = classifyExtension(entry.isDirectory, record.extension);
            changed = true;
        }
    }
    if (changed) rebuildPositions(installed);
    return changed;
}
