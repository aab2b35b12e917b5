// An index as a cache file holds it: the request it answers, the root and
// the journal position captured before the build (the header), and the
// entries as a store, so a load fills the columns and a save reads them
// without a record per entry.
#pragma once

#include <cstdint>
#include <string>

#include "engine/index/file_record.h"
#include "engine/index/installed_index.h"

struct CachedIndex {
    // Its records and folder map stay empty: the entries are in store, whose
    // rootReference and rootPath are the header's.
    FileIndex header;
    InstalledIndex store;
};

// What a save reads of the installed index, taken under the shared lock:
// copies of the columns, the name arena, the folder tree, the extensions and
// the folder map, which cost memory copies, not a record per entry. The
// upper-cased names and the look-up tables are left out: the copy is for
// writing, never for searching.
CachedIndex snapshotForCache(const InstalledIndex& installed, uint64_t journalId, int64_t nextUsn, bool liveCapable,
                             bool includeDirectories, bool allDrives, std::u16string driveLetter);

// The same index as records, for tests and tools that compare them.
FileIndex fileIndexOf(const CachedIndex& cached);
