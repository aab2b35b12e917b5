// Applying a batch of change-journal records to the installed index: entries
// that appear, change, move, get a new name or disappear. A moved or renamed
// folder carries its subtree to the new path; a deleted or unreachable one
// takes its subtree out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/index/installed_index.h"

struct UsnChange {
    uint64_t fileReference = 0;
    uint64_t parentReference = 0;  // after the change
    std::u16string name;           // after the change
    bool isDirectory = false;
    uint32_t reason = 0;
};

// The caller holds indexLock exclusively. Sets indexedFileCount and advances
// indexRevision once, unless the index has no root or the batch is empty.
void applyUsnChanges(InstalledIndex& installed, const std::vector<UsnChange>& batch, bool includeDirectories);
