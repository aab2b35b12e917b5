// The two texts of the duplicate finder: the groups a scan found and the
// progress of the running or last scan. Compact, keys in a fixed order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/duplicates/duplicate_scan.h"

struct DuplicateStatus {
    bool running = false;
    bool cancelRequested = false;
    uint64_t scannedFiles = 0;
    uint64_t totalFiles = 0;
    uint64_t groupsFound = 0;
};

// One read of each field, in the order the text lists them; no lock.
DuplicateStatus readDuplicateStatus(const DuplicateScan& scan);

std::string writeDuplicateGroupsJson(const std::vector<DuplicateGroup>& groups);
std::string writeDuplicateStatusJson(const DuplicateStatus& status);
