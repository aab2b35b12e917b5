#include "engine/index/installed_index.h"

#include <algorithm>
#include <utility>

#include "base/file_categories.h"
#include "base/path_text.h"
#include "engine/index/file_time.h"
#include "engine/index/index_exclusions.h"
#include "engine/index/record_details.h"
#include "engine/index/store_builder.h"
#include "platform/case_compare.h"
#include "platform/files.h"

namespace {

constexpr size_t npos = std::u16string_view::npos;

// The folder of a path and where its name starts.
std::pair<std::u16string_view, size_t> splitPath(std::u16string_view path) {
    const size_t cut = path.rfind(u'\\');
    if (cut == npos) return {std::u16string_view(), 0};
    return {path.substr(0, cut), cut + 1};
}

uint32_t internExtension(InstalledIndex& installed, const std::u16string& extension) {
    if (extension.empty()) return 0;
    const auto [found, added] =
        installed.extensionIds.try_emplace(extension, static_cast<uint32_t>(installed.extensions.size()));
    if (added) installed.extensions.push_back(extension);
    return found->second;
}

// Appends a name to both arenas; returns where it starts.
uint32_t storeName(InstalledIndex& installed, std::u16string_view name) {
    const auto start = static_cast<uint32_t>(installed.names.size());
    installed.names.append(name);
    const char16_t* table = upperCaseTable();
    for (const char16_t unit : name) installed.foldedNames.push_back(table[unit]);
    return start;
}

size_t ownerIndex(const InstalledIndex& installed, uint32_t start) {
    const auto found = std::lower_bound(installed.ownerStart.begin(), installed.ownerStart.end(), start);
    return static_cast<size_t>(found - installed.ownerStart.begin());
}

// The entry at position now owns its name (just appended to the arena).
void ownName(InstalledIndex& installed, size_t position) {
    if (installed.nameLength[position] == 0) return;
    installed.ownerStart.push_back(installed.nameStart[position]);
    installed.ownerPosition.push_back(static_cast<uint32_t>(position));
}

// The name of the entry at position is no longer used (when dead) or now
// belongs to the entry at newPosition.
void moveName(InstalledIndex& installed, size_t position, uint32_t newPosition) {
    if (installed.nameLength[position] == 0) return;
    const size_t k = ownerIndex(installed, installed.nameStart[position]);
    if (k < installed.ownerStart.size() && installed.ownerStart[k] == installed.nameStart[position]) {
        installed.ownerPosition[k] = newPosition;
    }
}

void rebuildOwners(InstalledIndex& installed) {
    // A store built in index order has its names in that order: nothing to sort.
    size_t named = 0;
    bool ascending = true;
    for (size_t i = 0, last = 0; i < entryCount(installed); ++i) {
        if (installed.nameLength[i] == 0) continue;
        ascending = ascending && (named == 0 || installed.nameStart[i] > last);
        last = installed.nameStart[i];
        ++named;
    }
    if (ascending) {
        installed.ownerStart.resize(named);
        installed.ownerPosition.resize(named);
        keepRoomFor(installed.ownerStart);
        keepRoomFor(installed.ownerPosition);
        for (size_t i = 0, k = 0; i < entryCount(installed); ++i) {
            if (installed.nameLength[i] == 0) continue;
            installed.ownerStart[k] = installed.nameStart[i];
            installed.ownerPosition[k++] = static_cast<uint32_t>(i);
        }
        return;
    }
    std::vector<std::pair<uint32_t, uint32_t>> owners;
    owners.reserve(entryCount(installed));
    for (size_t i = 0; i < entryCount(installed); ++i) {
        if (installed.nameLength[i] != 0) owners.emplace_back(installed.nameStart[i], static_cast<uint32_t>(i));
    }
    std::sort(owners.begin(), owners.end());
    installed.ownerStart.resize(owners.size());
    installed.ownerPosition.resize(owners.size());
    keepRoomFor(installed.ownerStart);
    keepRoomFor(installed.ownerPosition);
    for (size_t k = 0; k < owners.size(); ++k) {
        installed.ownerStart[k] = owners[k].first;
        installed.ownerPosition[k] = owners[k].second;
    }
}

// One record, its folder looked up by the whole folder path.
void setEntry(InstalledIndex& installed, size_t position, const FileRecord& record) {
    const auto [folderPath, nameFrom] = splitPath(record.path);
    const std::u16string_view name = std::u16string_view(record.path).substr(nameFrom);
    installed.folder[position] = nameFrom == 0 ? 0 : internFolder(installed.folders, folderPath);
    installed.nameStart[position] = storeName(installed, name);
    installed.nameLength[position] = static_cast<uint32_t>(name.size());
    installed.extension[position] = internExtension(installed, record.extension);
    installed.category[position] = record.category;
    installed.isDirectory[position] = record.isDirectory ? 1 : 0;
    installed.fileReference[position] = record.fileReference;
    installed.parentReference[position] = record.parentReference;
    installed.size[position] = record.size;
    installed.createdUnix[position] = record.createdUnix;
    installed.modifiedUnix[position] = record.modifiedUnix;
    installed.changedUnix[position] = record.changedUnix;
}

void resizeColumns(InstalledIndex& installed, size_t count) {
    forEachColumn(installed, [&](auto& column) { column.resize(count); });
}

void moveEntry(InstalledIndex& installed, size_t from, size_t to) {
    forEachColumn(installed, [&](auto& column) { column[to] = column[from]; });
}

void clearEntries(InstalledIndex& installed) {
    forEachColumn(installed, [](auto& column) { std::remove_reference_t<decltype(column)>().swap(column); });
    std::u16string().swap(installed.names);
    std::u16string().swap(installed.foldedNames);
    installed.unusedNameUnits = 0;
    std::vector<uint32_t>().swap(installed.ownerStart);
    std::vector<uint32_t>().swap(installed.ownerPosition);
    installed.extensions.assign(1, std::u16string());
    installed.extensionIds.clear();
    installed.folders = FolderTree();
    installed.positions.clear();
}

void fillFrom(InstalledIndex& installed, std::vector<FileRecord>&& records) {
    clearEntries(installed);
    size_t units = 0;
    for (const FileRecord& record : records) units += record.path.size();
    StoreBuilder builder(installed);
    builder.reserve(records.size(), units / 3);
    for (const FileRecord& record : records) builder.add(record);
    std::vector<FileRecord>().swap(records);
    finishStore(installed);
}

// Builds the folder tree afresh from the folders the entries use, numbered in
// the order the entries first use them (so a scan meets them in memory order),
// once renames have left it twice the size it had.
void compactFoldersIfWasteful(InstalledIndex& installed) {
    FolderTree& tree = installed.folders;
    if (tree.parent.size() < 1024 || tree.parent.size() < 2 * tree.builtWith) return;
    FolderTree fresh;
    std::vector<uint32_t> renumbered(tree.parent.size(), 0);
    std::vector<uint32_t> chain;
    for (uint32_t& node : installed.folder) {
        if (node == 0) continue;
        for (uint32_t up = node; up != 0 && renumbered[up] == 0; up = tree.parent[up]) chain.push_back(up);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            renumbered[*it] = folderChild(fresh, renumbered[tree.parent[*it]], tree.name[*it]);
        }
        chain.clear();
        node = renumbered[node];
    }
    fresh.builtWith = fresh.parent.size();
    tree = std::move(fresh);
}

// Rewrites both arenas in index order once removals and renames have left
// half of them unused.
void compactNamesIfWasteful(InstalledIndex& installed) {
    if (installed.unusedNameUnits < 65536 || installed.unusedNameUnits * 2 < installed.names.size()) return;
    std::u16string names;
    std::u16string folded;
    names.reserve(installed.names.size() - installed.unusedNameUnits);
    folded.reserve(names.capacity());
    for (size_t i = 0; i < entryCount(installed); ++i) {
        const uint32_t start = installed.nameStart[i];
        const uint32_t length = installed.nameLength[i];
        installed.nameStart[i] = static_cast<uint32_t>(names.size());
        names.append(installed.names, start, length);
        folded.append(installed.foldedNames, start, length);
    }
    installed.names = std::move(names);
    installed.foldedNames = std::move(folded);
    installed.unusedNameUnits = 0;
    rebuildOwners(installed);
}

bool sameText(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
    return ignoreCase ? equalsIgnoreCase(a, b) : a == b;
}

// Which folder nodes lie at or below path: 1 for those, 0 for the rest.
std::vector<uint8_t> foldersAtOrBelow(const InstalledIndex& installed, std::u16string_view path, bool ignoreCase) {
    const FolderTree& tree = installed.folders;
    constexpr uint8_t unknown = 2;
    std::vector<uint8_t> marks(tree.parent.size(), unknown);
    marks[0] = 0;
    std::vector<uint32_t> chain;
    std::u16string text;
    for (uint32_t node = 1; node < marks.size(); ++node) {
        for (uint32_t up = node; marks[up] == unknown; up = tree.parent[up]) chain.push_back(up);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            uint8_t mark = marks[tree.parent[*it]];
            if (mark == 0 && tree.pathLength[*it] == path.size()) {
                text.clear();
                appendFolderPath(installed, *it, text);
                mark = sameText(text, path, ignoreCase) ? 1 : 0;
            }
            marks[*it] = mark;
        }
        chain.clear();
    }
    return marks;
}

// Whether the entry's own path is exactly path (or equal ignoring case).
bool entryPathIs(const InstalledIndex& installed, size_t position, std::u16string_view path, bool ignoreCase,
                 std::u16string& scratch) {
    const uint32_t node = installed.folder[position];
    const size_t length = (node == 0 ? 0 : installed.folders.pathLength[node] + 1) + installed.nameLength[position];
    if (length != path.size()) return false;
    pathAt(installed, position, scratch);
    return sameText(scratch, path, ignoreCase);
}

// Drops, keeping the order of the rest, the entries gone() names; forgets
// their references in the directory map when forgetFolders.
template <typename Gone>
size_t eraseEntriesWhere(InstalledIndex& installed, bool forgetFolders, Gone gone) {
    const size_t count = entryCount(installed);
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        if (gone(i)) {
            if (forgetFolders) installed.directories.erase(installed.fileReference[i]);
            installed.unusedNameUnits += installed.nameLength[i];
            continue;
        }
        if (kept != i) moveEntry(installed, i, kept);
        ++kept;
    }
    if (kept == count) return 0;
    resizeColumns(installed, kept);
    rebuildPositions(installed);
    rebuildOwners(installed);
    compactNamesIfWasteful(installed);
    return count - kept;
}

size_t removeAtOrBelow(InstalledIndex& installed, std::u16string_view path, bool ignoreCase, bool forgetFolders) {
    if (path.empty()) return 0;
    const std::vector<uint8_t> below = foldersAtOrBelow(installed, path, ignoreCase);
    std::u16string scratch;
    return eraseEntriesWhere(installed, forgetFolders, [&](size_t i) {
        return below[installed.folder[i]] != 0 || entryPathIs(installed, i, path, ignoreCase, scratch);
    });
}

// The folder nodes whose path equals text ignoring case: a folder and its
// case twins.
std::vector<uint32_t> nodesSpelled(const InstalledIndex& installed, std::u16string_view text) {
    std::vector<uint32_t> nodes;
    const FolderTree& tree = installed.folders;
    std::u16string path;
    for (uint32_t node = 1; node < tree.parent.size(); ++node) {
        if (tree.pathLength[node] != text.size()) continue;
        path.clear();
        appendFolderPath(installed, node, path);
        if (equalsIgnoreCase(path, text)) nodes.push_back(node);
    }
    return nodes;
}

// The nodes an entry at path may hang under: its folder's (exactly, or with
// its case twins), node 0 for a path without a folder.
std::vector<uint32_t> foldersOf(const InstalledIndex& installed, std::u16string_view path, bool ignoreCase) {
    const auto [folder, nameFrom] = splitPath(path);
    if (nameFrom == 0) return {0};
    if (ignoreCase) return nodesSpelled(installed, folder);
    const uint32_t node = findFolder(installed.folders, folder);
    return node == 0 ? std::vector<uint32_t>() : std::vector<uint32_t>{node};
}

// Calls each, in index order, with the entries at path (exactly, or ignoring
// case) until it returns false. folders: foldersOf(path). Reads the folder
// column only, and a name where the folder matches.
template <typename Each>
void forEachEntryAt(const InstalledIndex& installed, const std::vector<uint32_t>& folders, std::u16string_view path,
                    bool ignoreCase, Each each) {
    if (folders.empty()) return;
    const std::u16string_view name = path.substr(splitPath(path).second);
    const uint32_t* column = installed.folder.data();
    const size_t count = entryCount(installed);
    for (size_t i = 0; i < count; ++i) {
        if (std::find(folders.begin(), folders.end(), column[i]) == folders.end()) continue;
        if (installed.nameLength[i] == name.size() && sameText(nameAt(installed, i), name, ignoreCase) && !each(i)) {
            return;
        }
    }
}

// A folder renamed or moved as one node: the entries below it keep theirs.
// False, with nothing changed, where the rename is more than that: the old
// path has no node of that exact spelling or a case twin that moves with
// it, or the new place already has a node of that name.
bool renameFolderNode(InstalledIndex& installed, std::u16string_view oldPath, std::u16string_view newPath,
                      uint64_t fileReference, uint64_t newParentReference) {
    FolderTree& tree = installed.folders;
    const uint32_t node = findFolder(tree, oldPath);
    const auto [newFolder, newNameFrom] = splitPath(newPath);
    if (node == 0 || fileReference == 0 || newNameFrom == 0) return false;
    if (nodesSpelled(installed, oldPath).size() != 1) return false;
    const std::vector<uint32_t> oldParents = foldersOf(installed, oldPath, true);
    const std::u16string_view newName = newPath.substr(newNameFrom);
    if (!moveFolder(tree, node, internFolder(tree, newFolder), newName)) return false;
    // The folder's own entry (and any case twin of it) takes the new name.
    const uint32_t parent = tree.parent[node];
    forEachEntryAt(installed, oldParents, oldPath, true, [&](size_t i) {
        installed.folder[i] = parent;
        installed.unusedNameUnits += installed.nameLength[i];
        moveName(installed, i, ReferenceTable::none);
        installed.nameStart[i] = storeName(installed, newName);
        installed.nameLength[i] = static_cast<uint32_t>(newName.size());
        ownName(installed, i);
        if (installed.fileReference[i] == fileReference) installed.parentReference[i] = newParentReference;
        return true;
    });
    compactNamesIfWasteful(installed);
    return true;
}

}  // namespace

InstalledIndex storeOf(FileIndex&& built) {
    InstalledIndex store;
    fillFrom(store, std::move(built.records));
    store.directories = std::move(built.directories);
    store.rootReference = built.rootReference;
    store.rootPath = std::move(built.rootPath);
    pruneNonDirectories(store);
    return store;
}

void installStore(InstalledIndex& installed, InstalledIndex& store) { std::swap(installed, store); }

void pruneNonDirectories(InstalledIndex& installed) {
    std::erase_if(installed.directories, [](const auto& entry) { return !entry.second.isDirectory; });
}

void rebuildPositions(InstalledIndex& installed) { installed.positions.rebuild(installed.fileReference); }

void finishStore(InstalledIndex& store) {
    // An index lives long, so the slack of growth by doubling goes back; a
    // little room stays, or the first live change after an install would
    // copy every column while holding the lock.
    forEachColumn(store, [](auto& column) { keepRoomFor(column); });
    keepRoomFor(store.names);
    keepRoomFor(store.foldedNames);
    store.folders.parent.shrink_to_fit();
    store.folders.name.shrink_to_fit();
    store.folders.pathLength.shrink_to_fit();
    store.folders.builtWith = store.folders.parent.size();
    rebuildPositions(store);
    rebuildOwners(store);
}

void appendFolderPath(const InstalledIndex& installed, uint32_t node, std::u16string& out) {
    const FolderTree& tree = installed.folders;
    // From the node up; a tree deeper than the array spills into deep.
    uint32_t chain[128];
    size_t depth = 0;
    std::vector<uint32_t> deep;
    for (uint32_t up = node; up != 0; up = tree.parent[up]) {
        if (depth < std::size(chain)) chain[depth++] = up;
        else deep.push_back(up);
    }
    bool first = true;
    const auto append = [&](uint32_t folder) {
        if (!first) out.push_back(u'\\');
        first = false;
        out.append(tree.name[folder]);
    };
    for (auto it = deep.rbegin(); it != deep.rend(); ++it) append(*it);
    for (size_t i = depth; i-- > 0;) append(chain[i]);
}

void pathAt(const InstalledIndex& installed, size_t position, std::u16string& out) {
    out.clear();
    const uint32_t node = installed.folder[position];
    if (node != 0) {
        appendFolderPath(installed, node, out);
        out.push_back(u'\\');
    }
    out.append(nameAt(installed, position));
}

std::u16string pathAt(const InstalledIndex& installed, size_t position) {
    std::u16string path;
    pathAt(installed, position, path);
    return path;
}

void recordAt(const InstalledIndex& installed, size_t position, FileRecord& out) {
    fieldsAt(installed, position, out);
    pathAt(installed, position, out.path);
}

void fieldsAt(const InstalledIndex& installed, size_t position, FileRecord& out) {
    out.fileReference = installed.fileReference[position];
    out.parentReference = installed.parentReference[position];
    out.extension = extensionAt(installed, position);
    out.isDirectory = installed.isDirectory[position] != 0;
    out.category = installed.category[position];
    out.size = installed.size[position];
    out.createdUnix = installed.createdUnix[position];
    out.modifiedUnix = installed.modifiedUnix[position];
    out.changedUnix = installed.changedUnix[position];
}

FileRecord recordAt(const InstalledIndex& installed, size_t position) {
    FileRecord record;
    recordAt(installed, position, record);
    return record;
}

std::vector<FileRecord> installedRecords(const InstalledIndex& installed) {
    std::vector<FileRecord> records(entryCount(installed));
    for (size_t i = 0; i < records.size(); ++i) recordAt(installed, i, records[i]);
    return records;
}

std::vector<char16_t> folderLeadingUnits(const FolderTree& tree) {
    // A node's lead is its top folder's; a moved folder's parent may come
    // after it, so each chain is walked up to a node already known.
    constexpr char16_t unknown = 0xFFFF;  // a name starting with it is only walked again
    std::vector<char16_t> leads(tree.parent.size(), unknown);
    if (!leads.empty()) leads[0] = 0;
    std::vector<uint32_t> chain;
    for (uint32_t node = 1; node < leads.size(); ++node) {
        uint32_t up = node;
        for (; leads[up] == unknown && tree.parent[up] != 0; up = tree.parent[up]) chain.push_back(up);
        if (leads[up] == unknown) {
            // An empty top folder puts the backslash first: "" + "\\" + name.
            const std::u16string& name = tree.name[up];
            leads[up] = name.empty() ? u'\\' : name[0];
        }
        for (const uint32_t below : chain) leads[below] = leads[up];
        chain.clear();
    }
    return leads;
}

uint32_t nameOwner(const InstalledIndex& installed, size_t offset, uint32_t& start) {
    const auto after = std::upper_bound(installed.ownerStart.begin(), installed.ownerStart.end(), offset);
    if (after == installed.ownerStart.begin()) return ReferenceTable::none;
    const size_t k = static_cast<size_t>(after - installed.ownerStart.begin()) - 1;
    start = installed.ownerStart[k];
    const uint32_t position = installed.ownerPosition[k];
    if (position == ReferenceTable::none || offset >= start + installed.nameLength[position]) return ReferenceTable::none;
    return position;
}

uint32_t positionAtPath(const InstalledIndex& installed, std::u16string_view path, bool ignoreCase) {
    uint32_t found = ReferenceTable::none;
    forEachEntryAt(installed, foldersOf(installed, path, ignoreCase), path, ignoreCase, [&](size_t i) {
        found = static_cast<uint32_t>(i);
        return false;
    });
    return found;
}

void upsertRecord(InstalledIndex& installed, uint64_t fileReference, uint64_t parentReference,
                  std::u16string path, bool isDirectory, const FileAttributes* attributes) {
    upsertRecordAt(installed, positionOf(installed, fileReference), fileReference, parentReference, std::move(path),
                   isDirectory, attributes);
}

void upsertRecordAt(InstalledIndex& installed, uint32_t position, uint64_t fileReference, uint64_t parentReference,
                    std::u16string path, bool isDirectory, const FileAttributes* attributes) {
    // An entry the exclusion list leaves out stays out (and goes, renamed there).
    if (const std::shared_ptr<const ExclusionList> exclusions = indexExclusions();
        exclusions && excludesPath(*exclusions, path)) {
        if (position != ReferenceTable::none) removeAt(installed, position);
        return;
    }
    FileRecord record;
    record.fileReference = fileReference;
    record.parentReference = parentReference;
    record.isDirectory = isDirectory;
    if (isDirectory) {
        record.category = categoryFolder;
        if (attributes != nullptr) setRecordDetails(record, 0, attributes->creationTime, attributes->lastWriteTime);
    } else {
        record.extension = extensionOf(fileNameOf(path));
        record.category = classifyExtension(false, record.extension);
        if (attributes != nullptr) {
            setRecordDetails(record, attributes->size, attributes->creationTime, attributes->lastWriteTime);
        }
    }
    record.path = std::move(path);

    const uint32_t found = position;
    if (found != ReferenceTable::none) {
        installed.unusedNameUnits += installed.nameLength[found];
        moveName(installed, found, ReferenceTable::none);
        setEntry(installed, found, record);
        ownName(installed, found);
        compactNamesIfWasteful(installed);
    } else {
        const size_t added = entryCount(installed);
        resizeColumns(installed, added + 1);
        setEntry(installed, added, record);
        ownName(installed, added);
        installed.positions.insert(installed.fileReference, static_cast<uint32_t>(added));
    }
}

std::vector<uint32_t> positionsOf(const InstalledIndex& installed, uint64_t reference) {
    std::vector<uint32_t> positions;
    installed.positions.forEach(installed.fileReference, reference,
                                [&](uint32_t position) { positions.push_back(position); });
    return positions;
}

void setDetailsAt(InstalledIndex& installed, size_t position, const FileAttributes& attributes) {
    FileRecord details;
    setRecordDetails(details, attributes.size, attributes.creationTime, attributes.lastWriteTime);
    installed.size[position] = details.size;
    installed.createdUnix[position] = details.createdUnix;
    installed.modifiedUnix[position] = details.modifiedUnix;
    installed.changedUnix[position] = details.changedUnix;
}

void removeAt(InstalledIndex& installed, size_t position) {
    const size_t last = entryCount(installed) - 1;
    installed.positions.erasePosition(installed.fileReference, static_cast<uint32_t>(position));
    installed.unusedNameUnits += installed.nameLength[position];
    moveName(installed, position, ReferenceTable::none);
    if (position != last) {
        moveName(installed, last, static_cast<uint32_t>(position));
        // Found by the key the last row still holds, before it moves.
        installed.positions.repoint(installed.fileReference, static_cast<uint32_t>(last),
                                    static_cast<uint32_t>(position));
        moveEntry(installed, last, position);
    }
    resizeColumns(installed, last);
    compactNamesIfWasteful(installed);
}

void removeRecord(InstalledIndex& installed, uint64_t fileReference) {
    for (uint32_t position = positionOf(installed, fileReference); position != ReferenceTable::none;
         position = positionOf(installed, fileReference)) {
        removeAt(installed, position);
    }
}

bool isSameOrBelow(std::u16string_view path, std::u16string_view folderPath) {
    if (!startsWithIgnoreCase(path, folderPath)) return false;
    return path.size() == folderPath.size() || path[folderPath.size()] == u'\\';
}

void removeRecordsUnder(InstalledIndex& installed, std::u16string_view folderPath) {
    removeAtOrBelow(installed, folderPath, true, false);
}

bool isSameOrBelowExactly(std::u16string_view path, std::u16string_view folderPath) {
    if (!path.starts_with(folderPath)) return false;
    return path.size() == folderPath.size() || path[folderPath.size()] == u'\\';
}

size_t removeRecordsAtOrBelow(InstalledIndex& installed, std::u16string_view path) {
    return removeAtOrBelow(installed, path, false, true);
}

size_t removeRecordsAtPaths(InstalledIndex& installed, const std::unordered_set<std::u16string>& paths) {
    if (paths.empty()) return 0;
    // Only entries named like one of the paths can be one of them.
    std::unordered_set<std::u16string_view> names;
    for (const std::u16string& path : paths) names.insert(std::u16string_view(path).substr(splitPath(path).second));
    std::u16string scratch;
    return eraseEntriesWhere(installed, true, [&](size_t i) {
        if (!names.count(nameAt(installed, i))) return false;
        pathAt(installed, i, scratch);
        return paths.count(scratch) != 0;
    });
}

void renamePathPrefix(InstalledIndex& installed, std::u16string_view oldPath, std::u16string_view newPath,
                      uint64_t fileReference, uint64_t newParentReference) {
    // A change of letter case alone is a rename too: the paths below must
    // show the folder as the disk now spells it.
    if (oldPath.empty() || newPath.empty() || oldPath == newPath) return;
    if (renameFolderNode(installed, oldPath, newPath, fileReference, newParentReference)) return;
    // The folders below the old path move as a whole: each becomes the node of
    // its new path, and the entries inside only change their folder.
    const std::vector<uint8_t> below = foldersAtOrBelow(installed, oldPath, true);
    // New node by old node, 0 until first needed: one look-up per entry
    // below, in an array, as there may be millions.
    std::vector<uint32_t> moved(installed.folders.parent.size(), 0);
    std::u16string text;
    const auto movedFolder = [&](uint32_t node) {
        if (moved[node] == 0) {
            text.assign(newPath);
            std::u16string old;
            appendFolderPath(installed, node, old);
            text.append(old, oldPath.size());
            moved[node] = internFolder(installed.folders, text);
        }
        return moved[node];
    };
    const auto [newFolder, newNameFrom] = splitPath(newPath);
    const std::u16string_view newName = newPath.substr(newNameFrom);
    std::u16string scratch;
    for (size_t i = 0; i < entryCount(installed); ++i) {
        const uint32_t node = installed.folder[i];
        if (below[node] != 0) {
            installed.folder[i] = movedFolder(node);
        } else if (entryPathIs(installed, i, oldPath, true, scratch)) {
            installed.folder[i] = newNameFrom == 0 ? 0 : internFolder(installed.folders, newFolder);
            installed.unusedNameUnits += installed.nameLength[i];
            moveName(installed, i, ReferenceTable::none);
            installed.nameStart[i] = storeName(installed, newName);
            installed.nameLength[i] = static_cast<uint32_t>(newName.size());
            ownName(installed, i);
        } else {
            continue;
        }
        if (installed.fileReference[i] == fileReference) installed.parentReference[i] = newParentReference;
    }
    compactNamesIfWasteful(installed);
    compactFoldersIfWasteful(installed);
}

void forgetSubtree(InstalledIndex& installed, uint64_t fileReference) {
    if (fileReference == 0) return;
    // The folder map as two arrays and a reference table over them, then one
    // pass: each folder's chain of parents is walked up to a folder already
    // judged, so the cost is the number of folders (a chain longer than the
    // map is a cycle, and outside).
    const size_t count = installed.directories.size();
    std::vector<uint64_t> references;
    std::vector<uint64_t> parents;
    references.reserve(count);
    parents.reserve(count);
    for (const auto& [reference, entry] : installed.directories) {
        references.push_back(reference);
        parents.push_back(entry.parentReference);
    }
    ReferenceTable at;
    at.rebuild(references);
    constexpr uint8_t unknown = 2;
    std::vector<uint8_t> below(count, unknown);
    std::vector<uint32_t> chain;
    for (uint32_t folder = 0; folder < count; ++folder) {
        uint8_t inside = 0;
        for (uint32_t up = folder;;) {
            if (references[up] == fileReference) {
                inside = 1;
                break;
            }
            if (below[up] != unknown) {
                inside = below[up];
                break;
            }
            chain.push_back(up);
            up = at.lookup(references, parents[up]);
            if (up == ReferenceTable::none || chain.size() > count) break;
        }
        for (const uint32_t judged : chain) below[judged] = inside;
        chain.clear();
    }
    installed.directories.erase(fileReference);
    for (uint32_t folder = 0; folder < count; ++folder) {
        if (below[folder] == 1) installed.directories.erase(references[folder]);
    }
}

size_t storeBytes(const InstalledIndex& installed) {
    size_t bytes = 0;
    forEachColumn(const_cast<InstalledIndex&>(installed),
                  [&](auto& column) { bytes += column.capacity() * sizeof(column[0]); });
    bytes += (installed.names.capacity() + installed.foldedNames.capacity()) * sizeof(char16_t);
    bytes += installed.positions.bytes();
    bytes += (installed.ownerStart.capacity() + installed.ownerPosition.capacity()) * sizeof(uint32_t);
    const FolderTree& tree = installed.folders;
    bytes += (tree.parent.capacity() + tree.pathLength.capacity() + tree.slots.capacity()) * sizeof(uint32_t) +
             tree.name.capacity() * sizeof(std::u16string);
    return bytes;
}
