// Keeping a walked tree current: a watcher names folders whose entries
// changed; each is looked at again on disk (scanFolder, no lock held), and
// the installed records of that part of the tree are made to match what was
// found (reconcileScans, under the exclusive lock). Unchanged records stay
// as they are, so searches never see the part emptied; gone entries leave,
// new ones join with the next free sequence number of their drive. A scan
// of the drive root with subtree set ends equal to a fresh walk.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/index/installed_index.h"
#include "platform/directory_watch.h"
#include "platform/files.h"

struct ScannedEntry {
    std::u16string path;
    bool isDirectory = false;
    bool isReparsePoint = false;
    // Size and times where the listing carries them (Windows): a record of a
    // file that is still there is brought up to date with them.
    bool detailsKnown = false;
    FileAttributes details;
};

// A folder the scan listed, and where its own entries lie in the scan's.
struct ListedFolder {
    std::u16string folder;
    size_t begin = 0;
    size_t end = 0;
};

struct FolderScan {
    std::u16string folder;
    bool subtree = false;  // entries hold everything below folder, else its own entries
    bool exists = true;    // false: the folder is gone and so is everything below it
    FileAttributes own;    // the folder's own times, changed by what changed in it
    std::vector<ScannedEntry> entries;
    std::vector<ListedFolder> listed;  // the folders listed, in the order of entries
};

// Drops repeats and folders inside a subtree that is scanned anyway.
std::vector<DirectoryChange> mergeChanges(std::vector<DirectoryChange> changes);

// Lists the folder's entries, and with subtree everything below it that a
// walk would reach (reparse points listed, not entered; folders that cannot
// be listed left out). Disk I/O: never call it under indexLock.
FolderScan scanFolder(const DirectoryChange& change);

// What a reconcile changes: the references of records that are gone (the
// references of an index are unique: a walk numbers its records, and an
// all-drives index tags each drive's), the scanned entries that are new
// (pointing into the scans, which must outlive it), numbered from
// nextReference, and the entries still there (the scanned folders
// themselves included) whose listed size or times differ from their
// record's.
struct ReconcilePlan {
    std::vector<uint64_t> gone;
    std::vector<const ScannedEntry*> added;
    std::vector<std::pair<uint64_t, const FileAttributes*>> refreshed;
    uint64_t nextReference = 1;
};

// The matching, which reads the index only: under the shared indexLock, so
// searches go on meanwhile. Then applyReconcile under the exclusive lock
// (with the index unchanged since, or the plan is stale) swaps in only the
// differences; true when any record changed.
ReconcilePlan planReconcile(const InstalledIndex& installed, std::u16string_view rootPath,
                            const std::vector<FolderScan>& scans, bool includeDirectories, uint64_t firstReference = 1);
bool applyReconcile(InstalledIndex& installed, const ReconcilePlan& plan);

// Both at once. The caller holds indexLock exclusively. True when any record changed (the
// caller advances indexRevision then). rootPath is the drive root the scans
// lie under; includeDirectories as for the walk. New records are numbered
// after the drive's highest reference, from firstReference on an empty drive
// (its tag's first number in an all-drives index).
bool reconcileScans(InstalledIndex& installed, std::u16string_view rootPath, const std::vector<FolderScan>& scans,
                    bool includeDirectories, uint64_t firstReference = 1);
