// upsertRecord with a file's size and times read from the file system
// itself, for tests that build an index from a real tree. The engine reads
// the disk only outside indexLock, so it has no such form.
#pragma once

#include <cstdint>
#include <string>

#include "engine/index/installed_index.h"

void upsertRecord(InstalledIndex& installed, uint64_t fileReference, uint64_t parentReference, std::u16string path,
                  bool isDirectory);
