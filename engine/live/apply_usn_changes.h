// Applying a batch of change-journal records to the installed index: entries
// that appear, change, move, get a new name or disappear. A moved or renamed
// folder carries its subtree to the new path; a deleted or unreachable one
// takes its subtree out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/index/installed_index.h"
#include "platform/files.h"

struct UsnChange {
    uint64_t fileReference = 0;
    uint64_t parentReference = 0;  // after the change
    std::u16string name;           // after the change
    bool isDirectory = false;
    uint32_t reason = 0;
};

// The attributes of one file or folder of a batch, read without holding indexLock:
// the path it had when looked up, and what the file system said.
struct FileLookup {
    uint64_t fileReference = 0;
    std::u16string path;
    bool found = false;
    FileAttributes attributes;
};

// The root the batch's paths are resolved from: the installed index's own
// for a single drive; in an all-drives index the drive's tagged root
// reference and its root path, so a batch reaches only its own drive.
struct VolumeRoot {
    uint64_t reference = 0;
    std::u16string path;
};

VolumeRoot installedRoot(const InstalledIndex& installed);

// A batch is applied in three steps so that no disk is asked while writers
// and searches wait:
//   1. lookupsForBatch (indexLock shared): the path of each file change as
//      the current folders give it; readLookups (no lock) asks the disk;
//   2. applyUsnChanges (exclusive): records take their looked-up attributes;
//      a file whose path the batch itself made (a folder created or moved in
//      it) is stored with unknown ones and listed in missed;
//   3. readLookups on missed (no lock), then fillLookedUp (exclusive).
std::vector<FileLookup> lookupsForBatch(const InstalledIndex& installed, const std::vector<UsnChange>& batch);
std::vector<FileLookup> lookupsForBatch(const InstalledIndex& installed, const VolumeRoot& root,
                                        const std::vector<UsnChange>& batch);
void readLookups(std::vector<FileLookup>& lookups);

// False, with nothing changed, when the index has no root or the batch is
// empty; the caller owns the engine's count and revision, and advances them
// once per applied batch.
bool applyUsnChanges(InstalledIndex& installed, const std::vector<UsnChange>& batch, bool includeDirectories,
                     const std::vector<FileLookup>& read, std::vector<FileLookup>& missed);
bool applyUsnChanges(InstalledIndex& installed, const VolumeRoot& root, const std::vector<UsnChange>& batch,
                     bool includeDirectories, const std::vector<FileLookup>& read, std::vector<FileLookup>& missed);

// Stores found attributes in the records that still have that path and no
// attributes. Unknown details are read from the disk by a search, so this
// changes no answer and needs no new revision.
void fillLookedUp(InstalledIndex& installed, const std::vector<FileLookup>& lookups);

// All three steps, for callers that own the index alone.
void applyUsnChanges(InstalledIndex& installed, const std::vector<UsnChange>& batch, bool includeDirectories);
