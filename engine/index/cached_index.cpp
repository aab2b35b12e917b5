/*
 * Converts an installed index into the form a cache file holds, and that form into plain records.
 * snapshotForCache copies the store column by column and puts the root, the request and the
 * journal position into the header. fileIndexOf starts from that header and fills in the records
 * and the folder map from the store.
 */
#include "engine/index/cached_index.h"

#include <utility>

CachedIndex snapshotForCache(const InstalledIndex& installed, uint64_t journalId, int64_t nextUsn, bool liveCapable,
                             bool includeDirectories, bool allDrives, std::u16string driveLetter) {
    CachedIndex snapshot;
    // Columns are copied by name, so one added to the store must be added here too or the snapshot
    // holds it empty.
    InstalledIndex& copy = snapshot.store;
    copy.folder = installed.folder;
    copy.nameStart = installed.nameStart;
    copy.nameLength = installed.nameLength;
    copy.extension = installed.extension;
    copy.category = installed.category;
    copy.isDirectory = installed.isDirectory;
    copy.fileReference = installed.fileReference;
    copy.parentReference = installed.parentReference;
    copy.size = installed.size;
    copy.createdUnix = installed.createdUnix;
    copy.modifiedUnix = installed.modifiedUnix;
    copy.changedUnix = installed.changedUnix;
    copy.names = installed.names;
    copy.extensions = installed.extensions;
    copy.folders.parent = installed.folders.parent;
    copy.folders.name = installed.folders.name;
    copy.folders.pathLength = installed.folders.pathLength;
    copy.directories = installed.directories;
    copy.rootReference = installed.rootReference;
    copy.rootPath = installed.rootPath;

    FileIndex& header = snapshot.header;
    header.driveLetter = std::move(driveLetter);
    header.rootReference = installed.rootReference;
    header.rootPath = installed.rootPath;
    header.journalId = journalId;
    header.nextUsn = nextUsn;
    header.liveCapable = liveCapable;
    header.includeDirectories = includeDirectories;
    header.allDrives = allDrives;
    return snapshot;
}

FileIndex fileIndexOf(const CachedIndex& cached) {
    // The header's own records and directories are empty, so both are filled from the store below.
    FileIndex index = cached.header;
    index.records = installedRecords(cached.store);
    index.directories = cached.store.directories;
    return index;
}
