// Deterministic synthetic records shaped like a Windows drive, for benchmarks:
// folders 2 to 12 deep, names from a realistic vocabulary (camera images,
// office documents, program files, source trees), a realistic extension mix
// and about 10% folders. The same seed always gives the same records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/index/file_record.h"

std::vector<FileRecord> syntheticRecords(size_t count, uint64_t seed = 1, char16_t driveLetter = u'C');

// The benchmarks' size: KESTRION_BENCH_RECORDS when set to a positive count,
// else fallback.
size_t benchRecordCount(size_t fallback = 1000000);
