// Whole replacements of the installed index that advance indexRevision with
// it: the engine's state owns the revision, so the store itself never does.
// Callers hold indexLock exclusively.
#pragma once

#include <vector>

#include "engine/index/installed_index.h"

void installIndex(InstalledIndex& installed, FileIndex&& built);
// The records alone: no folders, no root.
void installRecords(InstalledIndex& installed, std::vector<FileRecord>&& records);
