/*
 * Replaces the whole installed index and then advances indexRevision. The records-only form goes
 * through the full one, so either call advances it exactly once.
 */
#include "engine/core/index_install.h"

#include <utility>

#include "engine/core/engine_state.h"

void installIndex(InstalledIndex& installed, FileIndex&& built) {
    InstalledIndex store = storeOf(std::move(built));
    installStore(installed, store);
    engineState().indexRevision.fetch_add(1);
}

void installRecords(InstalledIndex& installed, std::vector<FileRecord>&& records) {
    FileIndex built;
    built.records = std::move(records);
    installIndex(installed, std::move(built));
}
