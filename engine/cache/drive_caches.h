// The cache of an all-drives index. One file cannot hold several journal
// positions, so every drive is kept in its own file (the single-drive cache
// of its letter, with its root, folders and journal position), and the
// all-drives file keeps the records alone. A load composes the drives'
// files, and each drive resumes from its own position; when one of them is
// missing or no longer fits, the all-drives file is installed and rebuilt
// behind.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/index/cached_index.h"
#include "engine/index/indexed_drive.h"

// Writes snapshot (an all-drives index with tagged references, its request
// in its header) to the drives' files and, records only, to the all-drives
// file. False when any write failed (failure, when given, says why); each
// file is whole or as it was.
bool saveDriveCaches(const CachedIndex& snapshot, const std::vector<IndexedDrive>& drives,
                     std::string* failure = nullptr);

// The drives' files of letters composed into one all-drives index (records
// and folders tagged, in the order of letters; root 0 and no journal, as the
// drives travel in drives). nullopt when a file is missing or unusable, or
// fits says no to it.
std::optional<CachedIndex> loadDriveCaches(const std::vector<char16_t>& letters, bool includeDirectories,
                                         const std::function<bool(const IndexedDrive&)>& fits,
                                         std::vector<IndexedDrive>& drives);
