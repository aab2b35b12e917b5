// The per-file work of the duplicate scan: the sample hash (size, first and
// last 64 KiB), the content hash (every byte) and the byte comparison. All
// three read through the thread's own buffers, allocated on its first use,
// and fail (false) when the scan is cancelled or a file cannot be read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/duplicates/duplicate_scan.h"
#include "engine/duplicates/worker_pool.h"
#include "platform/file_reader.h"

constexpr uint64_t fnvOffsetBasis = 0xCBF29CE484222325ULL;
constexpr uint64_t fnvPrime = 0x100000001B3ULL;
constexpr size_t sampleBytes = 64 * 1024;
constexpr size_t blockBytes = 1024 * 1024;

// 64-bit FNV-1a continued from hash over the bytes.
uint64_t fnv1a(uint64_t hash, const unsigned char* bytes, size_t count);

bool sampleHash(const DuplicateFile& file, uint64_t& hash);
// The same, and which file was read (hard links share one identity).
bool sampleHash(const DuplicateFile& file, uint64_t& hash, FileIdentity& identity);
// Covers the bytes present when read, whatever the length is by then.
bool contentHash(const DuplicateFile& file, uint64_t& hash);
bool sameContent(std::u16string_view a, std::u16string_view b);

// Content hashes of files[begin, end) into out's slots, reading the files side
// by side (at most contentBatchFiles). Files equal to the end share one hash,
// taken once from the first of them. When the batch is its whole class
// (wholeClass), a file that stops matching every other one is read no
// further and keeps no hash: it cannot be in any group.
constexpr size_t contentBatchFiles = 8;
void contentHashBatch(const std::vector<DuplicateFile>& files, size_t begin, size_t end, bool wholeClass,
                      ParallelHashes& out);

// A thread hands its read buffers back for the next thread to use; each pool
// thread does so when it ends.
void returnThreadBuffers();
// Frees the buffers the scan's threads kept (the calling thread's too).
void releaseScanBuffers();
