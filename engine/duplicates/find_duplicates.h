#pragma once

#include <cstdint>
#include <vector>

#include "engine/duplicates/duplicate_scan.h"

// The limits after clamping: minSize at least 1, maxGroups 1 to 1000,
// maxFilesPerGroup 2 to 400.
struct DuplicateLimits {
    uint64_t minSize = 1024 * 1024;
    uint32_t maxGroups = 1000;
    uint32_t maxFilesPerGroup = 400;
};

DuplicateLimits clampDuplicateLimits(uint64_t minSizeBytes, uint32_t maxGroups, uint32_t maxFilesPerGroup);

// Runs the four stages over a copy of the installed records and returns the
// groups, largest reclaimable size first. Stops early at maxGroups groups or
// on a cancel (the groups are then incomplete; the caller discards them).
// Throws std::system_error when a worker thread cannot be started.
std::vector<DuplicateGroup> findDuplicates(const DuplicateLimits& limits);

// "%016llx-%016llx-%08lx" of size, content hash and sequence number.
std::string duplicateGroupId(uint64_t size, uint64_t contentHash, uint32_t sequence);

// Reclaimable bytes (size x (fileCount - 1)) descending, then fileCount descending.
void sortDuplicateGroups(std::vector<DuplicateGroup>& groups);
