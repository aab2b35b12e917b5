// The per-file work of the duplicate scan: the sample hash (size, first and
// last 64 KiB), the content hash (every byte) and the byte comparison. All
// three read through the thread's own buffers, allocated on its first use,
// and fail (false) when the scan is cancelled or a file cannot be read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/duplicates/duplicate_scan.h"

constexpr uint64_t fnvOffsetBasis = 0xCBF29CE484222325ULL;
constexpr uint64_t fnvPrime = 0x100000001B3ULL;
constexpr size_t sampleBytes = 64 * 1024;
constexpr size_t blockBytes = 1024 * 1024;

// 64-bit FNV-1a continued from hash over the bytes.
uint64_t fnv1a(uint64_t hash, const unsigned char* bytes, size_t count);

bool sampleHash(const DuplicateFile& file, uint64_t& hash);
// Covers the bytes present when read, whatever the length is by then.
bool contentHash(const DuplicateFile& file, uint64_t& hash);
bool sameContent(std::u16string_view a, std::u16string_view b);
