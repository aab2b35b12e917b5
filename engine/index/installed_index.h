// The index the engine searches, and the operations that change it.
// Callers hold indexLock exclusively for every operation here except the
// readers (shared); the operations do no locking themselves.
//
// The store keeps no full paths. Each entry is its folder (a node of a tree
// of folder names shared by all entries) and its own name; the columns are
// separate arrays in index order, so a scan reads only what it tests. Names
// sit in one arena beside an upper-cased copy for name terms. A folder
// rename re-points folder nodes instead of rewriting every path below it.
//
// A path is split at its last backslash: the text before is the folder (a
// node, split the same way), the text after the name. A path without a
// backslash has no folder (node 0). Every text splits and joins back to
// itself, so a path the engine shows is exactly the one it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/index/file_record.h"
#include "engine/index/folder_tree.h"
#include "engine/index/reference_table.h"

struct FileAttributes;

struct InstalledIndex {
    // One value per entry, in index order.
    std::vector<uint32_t> folder;
    std::vector<uint32_t> nameStart;  // in names and foldedNames
    std::vector<uint32_t> nameLength;
    std::vector<uint32_t> extension;  // into extensions
    std::vector<uint8_t> category;
    std::vector<uint8_t> isDirectory;
    std::vector<uint64_t> fileReference;
    std::vector<uint64_t> parentReference;
    std::vector<uint64_t> size;
    std::vector<int64_t> createdUnix;
    std::vector<int64_t> modifiedUnix;
    std::vector<int64_t> changedUnix;

    std::u16string names;
    std::u16string foldedNames;  // simple upper-case mapping of names, unit by unit
    size_t unusedNameUnits = 0;  // left behind by removals and renames
    // Which entry each used name of the arena belongs to, by ascending start,
    // so a scan of the whole arena can tell whose name it found a text in.
    // Empty names are left out; a name no longer used has position none.
    std::vector<uint32_t> ownerStart;
    std::vector<uint32_t> ownerPosition;

    std::vector<std::u16string> extensions{std::u16string()};
    std::unordered_map<std::u16string, uint32_t> extensionIds;

    FolderTree folders;
    ReferenceTable positions;  // fileReference -> position

    ReferenceMap<DirectoryEntry> directories;
    uint64_t rootReference = 0;
    std::u16string rootPath;
};

// Room for about 3% more than a store column or arena holds: live changes
// then append without copying it, and a built store wastes little.
inline size_t roomFor(size_t size) { return size + size / 32 + 16; }
// Gives a container roomFor its size: the slack of growth by doubling goes
// back, and one reserved that way (a store builder's columns) is not copied.
template <typename Container>
void keepRoomFor(Container& container) {
    const size_t room = roomFor(container.size());
    if (container.capacity() >= room && container.capacity() <= roomFor(room)) return;
    Container fitted;
    fitted.reserve(room);
    fitted.assign(container.begin(), container.end());
    container.swap(fitted);
}

// The store of a built index, made without any lock held: turning a million
// records into columns takes long enough to hold up every search.
InstalledIndex storeOf(FileIndex&& built);
// Swaps store in under the exclusive lock; the replaced store comes back in
// store, to be freed after the lock. The caller advances indexRevision.
void installStore(InstalledIndex& installed, InstalledIndex& store);


void pruneNonDirectories(InstalledIndex& installed);
void rebuildPositions(InstalledIndex& installed);

// Calls each with every column, for whole-store passes.
template <typename Each>
void forEachColumn(InstalledIndex& installed, Each each) {
    each(installed.folder);
    each(installed.nameStart);
    each(installed.nameLength);
    each(installed.extension);
    each(installed.category);
    each(installed.isDirectory);
    each(installed.fileReference);
    each(installed.parentReference);
    each(installed.size);
    each(installed.createdUnix);
    each(installed.modifiedUnix);
    each(installed.changedUnix);
}

// Reading entries.
inline size_t entryCount(const InstalledIndex& installed) { return installed.fileReference.size(); }
inline std::u16string_view nameAt(const InstalledIndex& installed, size_t position) {
    return {installed.names.data() + installed.nameStart[position], installed.nameLength[position]};
}
inline std::u16string_view foldedNameAt(const InstalledIndex& installed, size_t position) {
    return {installed.foldedNames.data() + installed.nameStart[position], installed.nameLength[position]};
}
inline const std::u16string& extensionAt(const InstalledIndex& installed, size_t position) {
    return installed.extensions[installed.extension[position]];
}
// The folder node's path (empty for node 0), appended to out.
void appendFolderPath(const InstalledIndex& installed, uint32_t node, std::u16string& out);
// The entry's full path, into out (replacing what it held).
void pathAt(const InstalledIndex& installed, size_t position, std::u16string& out);
std::u16string pathAt(const InstalledIndex& installed, size_t position);
// The entry's fields other than its path, into out (reusing its storage).
void fieldsAt(const InstalledIndex& installed, size_t position, FileRecord& out);
// The entry as a record of its own, into out (reusing its storage).
void recordAt(const InstalledIndex& installed, size_t position, FileRecord& out);
FileRecord recordAt(const InstalledIndex& installed, size_t position);
std::vector<FileRecord> installedRecords(const InstalledIndex& installed);
// The first unit of the paths of the entries in each folder node, for passes
// that only need the drive letter a path starts with.
std::vector<char16_t> folderLeadingUnits(const FolderTree& tree);
// The first unit of the entry's path, 0 when it is empty. leads: the
// folderLeadingUnits of its tree.
inline char16_t leadingUnitAt(const InstalledIndex& installed, const std::vector<char16_t>& leads, size_t position) {
    const uint32_t node = installed.folder[position];
    if (node != 0) return leads[node];
    return installed.nameLength[position] == 0 ? 0 : installed.names[installed.nameStart[position]];
}
// Position of an entry with that reference (its only one unless the file
// has several names), or ReferenceTable::none.
inline uint32_t positionOf(const InstalledIndex& installed, uint64_t reference) {
    return installed.positions.lookup(installed.fileReference, reference);
}
// The positions of every entry with that reference: one per name of the file.
std::vector<uint32_t> positionsOf(const InstalledIndex& installed, uint64_t reference);
// The entry whose name holds arena offset, with where its name starts; none
// when the offset lies in a name no longer used.
uint32_t nameOwner(const InstalledIndex& installed, size_t offset, uint32_t& start);
// Position of the first entry at this path (exactly, or ignoring case), or
// ReferenceTable::none. Found from the folder's node: no other entry's path
// is built.
uint32_t positionAtPath(const InstalledIndex& installed, std::u16string_view path, bool ignoreCase = false);

// Single-record and subtree changes made by live updates and deletion.
// They leave indexRevision to their callers.
// A file's size and times come from attributes (unknown, 0, when null).
void upsertRecord(InstalledIndex& installed, uint64_t fileReference, uint64_t parentReference,
                  std::u16string path, bool isDirectory, const FileAttributes* attributes);
// The same for one name of a file: replaces the entry at position, or adds
// an entry (another name of the file) when position is ReferenceTable::none.
void upsertRecordAt(InstalledIndex& installed, uint32_t position, uint64_t fileReference, uint64_t parentReference,
                    std::u16string path, bool isDirectory, const FileAttributes* attributes);
// A file's size and times from attributes, in place; nothing else changes.
void setDetailsAt(InstalledIndex& installed, size_t position, const FileAttributes& attributes);
// Removes every entry of the reference (all names of a file).
void removeRecord(InstalledIndex& installed, uint64_t fileReference);
// Removes the entry at position; the last entry moves into the gap.
void removeAt(InstalledIndex& installed, size_t position);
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

// Bytes the store holds (its arrays' capacities), for the benchmarks.
size_t storeBytes(const InstalledIndex& installed);

// True when path is folderPath itself or lies below it (ignoring case).
bool isSameOrBelow(std::u16string_view path, std::u16string_view folderPath);
// The same, comparing the code units exactly.
bool isSameOrBelowExactly(std::u16string_view path, std::u16string_view folderPath);
