#include "engine/cache/drive_caches.h"

#include <utility>

#include "engine/cache/index_cache.h"

bool saveDriveCaches(FileIndex&& snapshot, const std::vector<IndexedDrive>& drives) {
    // The all-drives file is the fallback that is always rebuilt, so it needs
    // no folders (nor could it say which journal they belong to).
    ReferenceMap<DirectoryEntry> folders;
    folders.swap(snapshot.directories);
    snapshot.rootReference = 0;
    snapshot.rootPath.clear();
    snapshot.journalId = 0;
    snapshot.nextUsn = 0;
    snapshot.liveCapable = false;
    snapshot.allDrives = true;
    bool saved = saveIndexCache(snapshot);
    snapshot.directories.swap(folders);
    for (const FileIndex& drive : splitDrives(std::move(snapshot), drives)) saved = saveIndexCache(drive) && saved;
    return saved;
}

std::optional<FileIndex> loadDriveCaches(const std::vector<char16_t>& letters, bool includeDirectories,
                                         const std::function<bool(const IndexedDrive&)>& fits,
                                         std::vector<IndexedDrive>& drives) {
    drives.clear();
    FileIndex composed;
    for (char16_t letter : letters) {
        std::optional<FileIndex> cached = loadIndexCache(letter, includeDirectories, false);
        if (!cached) return std::nullopt;
        const IndexedDrive drive = indexedDriveOf(letter, *cached);
        if (!fits(drive)) return std::nullopt;
        appendTaggedDrive(composed, std::move(*cached), letter);
        drives.push_back(drive);
    }
    composed.includeDirectories = includeDirectories;
    composed.allDrives = true;
    composed.driveLetter = letters.empty() ? std::u16string() : std::u16string(1, letters.front());
    return composed;
}
