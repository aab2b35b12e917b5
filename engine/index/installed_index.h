// The index the engine searches, and the operations that change it.
// Callers hold indexLock exclusively for every operation here except the
// cache snapshot (shared); the operations do no locking themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/index/file_record.h"

struct FileAttributes;

struct InstalledIndex {
    std::vector<FileRecord> records;
    ReferenceMap<DirectoryEntry> directories;
    uint64_t rootReference = 0;
    std::u16string rootPath;
    ReferenceMap<uint32_t> positions;  // fileReference -> position in records
};

// Whole replacement; both advance indexRevision.
void installIndex(InstalledIndex& installed, FileIndex&& built);
void installRecords(InstalledIndex& installed, std::vector<FileRecord>&& records);

void pruneNonDirectories(InstalledIndex& installed);
void rebuildPositions(InstalledIndex& installed);

// Single-record and subtree changes made by live updates and deletion.
// They leave indexRevision to their callers.
// A file's size and times come from attributes (unknown, 0, when null); the
// first form reads them from the file system itself.
void upsertRecord(InstalledIndex& installed, uint64_t fileReference, uint64_t parentReference,
                  std::u16string path, bool isDirectory);
void upsertRecord(InstalledIndex& installed, uint64_t fileReference, uint64_t parentReference,
                  std::u16string path, bool isDirectory, const FileAttributes* attributes);
void removeRecord(InstalledIndex& installed, uint64_t fileReference);
void removeRecordsUnder(InstalledIndex& installed, std::u16string_view folderPath);

// For an item known to be gone from the disk with everything below it: removes
// the record at path and every record below it in one pass, and their
// references from the directory map. Paths compare exactly, so a case twin on
// a case-sensitive drive keeps its rows; pass the spelling the index holds.
// Returns the number of records removed.
size_t removeRecordsAtOrBelow(InstalledIndex& installed, std::u16string_view path);

// Removes, in one pass, the records whose path is exactly one of paths (the
// items a partly failed folder delete did remove), with their references in
// the directory map. Returns the number of records removed.
size_t removeRecordsAtPaths(InstalledIndex& installed, const std::unordered_set<std::u16string>& paths);
void renamePathPrefix(InstalledIndex& installed, std::u16string_view oldPath, std::u16string_view newPath,
                      uint64_t fileReference, uint64_t newParentReference);
void forgetSubtree(InstalledIndex& installed, uint64_t fileReference);

// Copy of the installed index plus the request and journal fields, for the cache.
FileIndex snapshotForCache(const InstalledIndex& installed, uint64_t journalId, int64_t nextUsn, bool liveCapable,
                           bool includeDirectories, bool allDrives, std::u16string driveLetter);

// True when path is folderPath itself or lies below it (ignoring case).
bool isSameOrBelow(std::u16string_view path, std::u16string_view folderPath);
// The same, comparing the code units exactly.
bool isSameOrBelowExactly(std::u16string_view path, std::u16string_view folderPath);
