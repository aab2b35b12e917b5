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
// Sample hashes of up to sampleBatchFiles files at once, their hashes run
// side by side: slot i gets files[i]'s hash and identity, and succeeded[i]
// says whether it was read.
constexpr size_t sampleBatchFiles = 4;
void sampleHashes(const DuplicateFile* const* files, size_t count, uint64_t* hashes, FileIdentity* identities,
                  char* succeeded);
// Covers the bytes present when read, whatever the length is by then.
bool contentHash(const DuplicateFile& file, uint64_t& hash);
bool sameContent(std::u16string_view a, std::u16string_view b);

// FNV-1a of several independent runs of bytes at once (hashes[i] continued
// over bytes[i][0, counts[i])): one run waits on each multiply before the
// next byte, so runs side by side keep the multiplier busy.
void fnv1aSideBySide(uint64_t* const* hashes, const unsigned char* const* bytes, const size_t* counts, size_t runs);

// Content hashes of files[begin, end) into out's slots, reading the files side
// by side. Files equal to the end share one hash, taken from their bytes as
// they are compared; equalTo (when given) gets, for each file, the position
// of the first file of the batch that it equals byte for byte. When the batch
// is its whole class (wholeClass), a file that stops matching every other
// one is read no further and keeps no hash: it cannot be in any group.
struct ContentBatch {
    const std::vector<DuplicateFile>* files = nullptr;
    size_t begin = 0;
    size_t end = 0;
    bool wholeClass = false;
    ParallelHashes* out = nullptr;
    std::vector<uint32_t>* equalTo = nullptr;
};
constexpr size_t contentBatchFiles = 8;
// Files one thread reads side by side, over one or more batches.
constexpr size_t contentBundleFiles = 16;
void contentHashBundle(const ContentBatch* batches, size_t count);
void contentHashBatch(const std::vector<DuplicateFile>& files, size_t begin, size_t end, bool wholeClass,
                      ParallelHashes& out);

// A thread hands its read buffers back for the next thread to use; each pool
// thread does so when it ends.
void returnThreadBuffers();
// Frees the buffers the scan's threads kept (the calling thread's too).
void releaseScanBuffers();
