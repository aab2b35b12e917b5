// Installs records as the engine's index for one test and clears it again.
#pragma once

#include <vector>

#include "engine/index/file_record.h"

class InstalledRecords {
public:
    // Numbers the records' file references from 1 and marks the index ready.
    explicit InstalledRecords(std::vector<FileRecord> records, bool allDrives = false);
    ~InstalledRecords();
    InstalledRecords(const InstalledRecords&) = delete;
    InstalledRecords& operator=(const InstalledRecords&) = delete;
};
