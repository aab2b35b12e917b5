#include "engine/cache/drive_caches.h"

#include <exception>

#include "base/ascii.h"
#include "engine/cache/index_cache.h"
#include "engine/index/store_builder.h"

bool saveDriveCaches(const CachedIndex& snapshot, const std::vector<IndexedDrive>& drives, std::string* failure) {
    // The all-drives file is the fallback that is always rebuilt, so it needs
    // no folders (nor could it say which journal they belong to).
    FileIndex allDrives;
    allDrives.driveLetter = snapshot.header.driveLetter;
    allDrives.includeDirectories = snapshot.header.includeDirectories;
    allDrives.allDrives = true;
    bool saved = saveStoreCache(snapshot.store, allDrives, CacheSelection{0, true, false}, failure);
    for (size_t i = 0; i < drives.size(); ++i) {
        const IndexedDrive& drive = drives[i];
        const char16_t letter = asciiUpper(drive.letter);
        FileIndex header;
        header.driveLetter = std::u16string(1, letter);
        header.rootReference = drive.rootReference;
        header.rootPath = std::u16string{letter, u':', u'\\'};
        header.journalId = drive.journalId;
        header.nextUsn = drive.nextUsn;
        header.liveCapable = drive.liveCapable;
        header.includeDirectories = snapshot.header.includeDirectories;
        // A drive outside A to Z, or one a later drive of the same letter
        // stands for, keeps no entries of its own.
        bool owns = letter >= u'A' && letter <= u'Z';
        for (size_t later = i + 1; later < drives.size(); ++later) {
            if (asciiUpper(drives[later].letter) == letter) owns = false;
        }
        // The first failure is the one reported.
        saved = saveStoreCache(snapshot.store, header, CacheSelection{letter, owns, owns}, saved ? failure : nullptr) &&
                saved;
    }
    return saved;
}

std::optional<CachedIndex> loadDriveCaches(const std::vector<char16_t>& letters, bool includeDirectories,
                                           const std::function<bool(const IndexedDrive&)>& fits,
                                           std::vector<IndexedDrive>& drives) {
    drives.clear();
    try {
        // Each drive's file is read straight into the one store, after the
        // drives before it.
        CachedIndex composed;
        for (char16_t letter : letters) {
            FileIndex header;
            if (!appendCachedStore(letter, includeDirectories, false, letter, header, composed.store)) {
                return std::nullopt;
            }
            const IndexedDrive drive = indexedDriveOf(letter, header);
            if (!fits(drive)) return std::nullopt;
            drives.push_back(drive);
        }
        finishStore(composed.store);
        composed.header.includeDirectories = includeDirectories;
        composed.header.allDrives = true;
        composed.header.driveLetter = letters.empty() ? std::u16string() : std::u16string(1, letters.front());
        return composed;
    } catch (const std::exception&) {
        drives.clear();
        return std::nullopt;  // out of memory while loading
    }
}
