#include "engine/index/installed_index.h"

#include <utility>

#include "engine/core/case_compare.h"
#include "engine/core/engine_state.h"
#include "engine/index/categories.h"
#include "engine/index/file_time.h"
#include "engine/index/path_text.h"
#include "platform/files.h"

void installIndex(InstalledIndex& installed, FileIndex&& built) {
    installed.records = std::move(built.records);
    installed.directories = std::move(built.directories);
    installed.rootReference = built.rootReference;
    installed.rootPath = std::move(built.rootPath);
    pruneNonDirectories(installed);
    rebuildPositions(installed);
    engineState().indexRevision.fetch_add(1);
}

void installRecords(InstalledIndex& installed, std::vector<FileRecord>&& records) {
    installed.records = std::move(records);
    ReferenceMap<DirectoryEntry>().swap(installed.directories);
    installed.rootReference = 0;
    installed.rootPath.clear();
    rebuildPositions(installed);
    engineState().indexRevision.fetch_add(1);
}

void pruneNonDirectories(InstalledIndex& installed) {
    std::erase_if(installed.directories, [](const auto& entry) { return !entry.second.isDirectory; });
}

void rebuildPositions(InstalledIndex& installed) {
    ReferenceMap<uint32_t> positions;
    positions.reserve(installed.records.size() * 2 + 1);
    for (size_t i = 0; i < installed.records.size(); ++i) {
        positions[installed.records[i].fileReference] = static_cast<uint32_t>(i);
    }
    installed.positions = std::move(positions);
}

void upsertRecord(InstalledIndex& installed, uint64_t fileReference, uint64_t parentReference,
                  std::u16string path, bool isDirectory) {
    FileAttributes attributes;
    const bool read = !isDirectory && readFileAttributes(path, attributes);
    upsertRecord(installed, fileReference, parentReference, std::move(path), isDirectory, read ? &attributes : nullptr);
}

void upsertRecord(InstalledIndex& installed, uint64_t fileReference, uint64_t parentReference,
                  std::u16string path, bool isDirectory, const FileAttributes* attributes) {
    FileRecord record;
    record.fileReference = fileReference;
    record.parentReference = parentReference;
    record.isDirectory = isDirectory;
    if (isDirectory) {
        record.category = categoryFolder;
    } else {
        record.extension = extensionOf(fileNameOf(path));
        record.category = classifyExtension(false, record.extension);
        if (attributes != nullptr) {
            record.size = attributes->size;
            record.createdUnix = unixFromFileTime(attributes->creationTime);
            record.modifiedUnix = unixFromFileTime(attributes->lastWriteTime);
            record.changedUnix = record.modifiedUnix;
        }
    }
    record.path = std::move(path);

    auto found = installed.positions.find(fileReference);
    if (found != installed.positions.end()) {
        installed.records[found->second] = std::move(record);
    } else {
        installed.positions[fileReference] = static_cast<uint32_t>(installed.records.size());
        installed.records.push_back(std::move(record));
    }
}

void removeRecord(InstalledIndex& installed, uint64_t fileReference) {
    auto found = installed.positions.find(fileReference);
    if (found == installed.positions.end()) return;
    const uint32_t position = found->second;
    const size_t last = installed.records.size() - 1;
    if (position != last) {
        installed.records[position] = std::move(installed.records[last]);
        installed.positions[installed.records[position].fileReference] = position;
    }
    installed.records.pop_back();
    installed.positions.erase(fileReference);
}

bool isSameOrBelow(std::u16string_view path, std::u16string_view folderPath) {
    if (!startsWithIgnoreCase(path, folderPath)) return false;
    return path.size() == folderPath.size() || path[folderPath.size()] == u'\\';
}

void removeRecordsUnder(InstalledIndex& installed, std::u16string_view folderPath) {
    if (folderPath.empty()) return;
    const size_t before = installed.records.size();
    std::erase_if(installed.records, [&](const FileRecord& record) { return isSameOrBelow(record.path, folderPath); });
    if (installed.records.size() != before) {
        installed.records.shrink_to_fit();
        rebuildPositions(installed);
    }
}

bool isSameOrBelowExactly(std::u16string_view path, std::u16string_view folderPath) {
    if (!path.starts_with(folderPath)) return false;
    return path.size() == folderPath.size() || path[folderPath.size()] == u'\\';
}

namespace {

// One pass: drops the records the predicate names, and their references from
// the directory map, then renumbers the positions once.
template <typename Gone>
size_t eraseRecordsWhere(InstalledIndex& installed, Gone gone) {
    const size_t before = installed.records.size();
    std::erase_if(installed.records, [&](const FileRecord& record) {
        if (!gone(record)) return false;
        installed.directories.erase(record.fileReference);
        return true;
    });
    const size_t removed = before - installed.records.size();
    if (removed != 0) rebuildPositions(installed);
    return removed;
}

}  // namespace

size_t removeRecordsAtOrBelow(InstalledIndex& installed, std::u16string_view path) {
    if (path.empty()) return 0;
    return eraseRecordsWhere(installed,
                             [&](const FileRecord& record) { return isSameOrBelowExactly(record.path, path); });
}

size_t removeRecordsAtPaths(InstalledIndex& installed, const std::unordered_set<std::u16string>& paths) {
    if (paths.empty()) return 0;
    return eraseRecordsWhere(installed, [&](const FileRecord& record) { return paths.count(record.path) != 0; });
}

void renamePathPrefix(InstalledIndex& installed, std::u16string_view oldPath, std::u16string_view newPath,
                      uint64_t fileReference, uint64_t newParentReference) {
    if (oldPath.empty() || newPath.empty() || equalsIgnoreCase(oldPath, newPath)) return;
    for (FileRecord& record : installed.records) {
        if (!isSameOrBelow(record.path, oldPath)) continue;
        std::u16string renamed(newPath);
        renamed.append(record.path, oldPath.size());
        record.path = std::move(renamed);
        if (record.fileReference == fileReference) record.parentReference = newParentReference;
    }
}

void forgetSubtree(InstalledIndex& installed, uint64_t fileReference) {
    if (fileReference == 0) return;
    ReferenceSet subtree{fileReference};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [reference, entry] : installed.directories) {
            if (!subtree.count(reference) && subtree.count(entry.parentReference)) {
                subtree.insert(reference);
                grew = true;
            }
        }
    }
    for (uint64_t reference : subtree) installed.directories.erase(reference);
}

FileIndex snapshotForCache(const InstalledIndex& installed, uint64_t journalId, int64_t nextUsn, bool liveCapable,
                           bool includeDirectories, bool allDrives, std::u16string driveLetter) {
    FileIndex snapshot;
    snapshot.records = installed.records;
    snapshot.directories = installed.directories;
    snapshot.rootReference = installed.rootReference;
    snapshot.rootPath = installed.rootPath;
    snapshot.journalId = journalId;
    snapshot.nextUsn = nextUsn;
    snapshot.liveCapable = liveCapable;
    snapshot.includeDirectories = includeDirectories;
    snapshot.allDrives = allDrives;
    snapshot.driveLetter = std::move(driveLetter);
    return snapshot;
}
