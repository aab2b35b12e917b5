#pragma once

#include <cstddef>
#include <vector>

#include "engine/index/file_record.h"

// How many records ahead a scan asks for path texts. Each path is a separate
// heap block, and the per-record work is branchy enough that the processor
// does not reach the next miss on its own: without this a scan waits on
// memory latency for every record.
constexpr size_t prefetchDistance = 16;

// Requests the first and last cache lines of the path of records[i +
// prefetchDistance]: terms read the path from its start and the name at its end.
inline void prefetchAhead(const std::vector<FileRecord>& records, size_t i) {
    if (i + prefetchDistance >= records.size()) return;
    const std::u16string& path = records[i + prefetchDistance].path;
    __builtin_prefetch(path.data());
    __builtin_prefetch(path.data() + path.size());
}
