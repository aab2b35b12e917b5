#include "tests/support/installed_records.h"

#include <mutex>

#include "engine/core/engine_state.h"
#include "engine/core/index_install.h"

InstalledRecords::InstalledRecords(std::vector<FileRecord> records, bool allDrives) {
    std::unique_lock lock(engineState().indexLock);
    uint64_t reference = 1;
    for (FileRecord& record : records) record.fileReference = reference++;
    installRecords(engineState().index, std::move(records));
    engineState().indexReady = true;
    engineState().allDrives = allDrives;
}

InstalledRecords::~InstalledRecords() {
    std::unique_lock lock(engineState().indexLock);
    installRecords(engineState().index, {});
    engineState().indexReady = false;
    engineState().allDrives = false;
}
