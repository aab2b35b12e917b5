/*
 * Swaps the engine's records and both flags under one write view, on construction and again on
 * destruction. The destructor leaves an empty index, not the one installed before, so two
 * instances must not overlap.
 */
#include "tests/support/installed_records.h"

#include <mutex>

#include "engine/core/engine_state.h"
#include "engine/core/index_install.h"
#include "engine/core/index_views.h"

InstalledRecords::InstalledRecords(std::vector<FileRecord> records, bool allDrives) {
    IndexWriteView index(engineState());
    uint64_t reference = 1;
    for (FileRecord& record : records) record.fileReference = reference++;
    installRecords(*index, std::move(records));
    engineState().indexReady = true;
    engineState().allDrives = allDrives;
}

InstalledRecords::~InstalledRecords() {
    IndexWriteView index(engineState());
    installRecords(*index, {});
    engineState().indexReady = false;
    engineState().allDrives = false;
}
