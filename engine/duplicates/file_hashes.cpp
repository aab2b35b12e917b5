#include "engine/duplicates/file_hashes.h"

#include <cstring>
#include <memory>

#include "platform/file_reader.h"

namespace {

// A thread's read buffers live as long as the thread: pools hash many files
// each, and a fresh megabyte per file would cost more than the reads.
struct ThreadBuffers {
    std::unique_ptr<unsigned char[]> sample;
    std::unique_ptr<unsigned char[]> block;
    std::unique_ptr<unsigned char[]> first;
    std::unique_ptr<unsigned char[]> second;
};

ThreadBuffers& threadBuffers() {
    thread_local ThreadBuffers buffers;
    return buffers;
}

unsigned char* buffer(std::unique_ptr<unsigned char[]>& slot, size_t bytes) {
    if (!slot) slot.reset(new unsigned char[bytes]);
    return slot.get();
}

}  // namespace

uint64_t fnv1a(uint64_t hash, const unsigned char* bytes, size_t count) {
    size_t i = 0;
    // Each step depends on the one before, so the loop is bound by the
    // multiply's latency; reading eight bytes at a time spares the loads.
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        for (int shift = 0; shift < 64; shift += 8) hash = (hash ^ ((word >> shift) & 0xFF)) * fnvPrime;
    }
    for (; i < count; ++i) hash = (hash ^ bytes[i]) * fnvPrime;
    return hash;
}

bool sampleHash(const DuplicateFile& file, uint64_t& hash) {
    if (duplicateScanCancelled()) return false;
    uint64_t h = fnvOffsetBasis;
    unsigned char size[8];
    for (int i = 0; i < 8; ++i) size[i] = static_cast<unsigned char>(file.size >> (8 * i));
    h = fnv1a(h, size, sizeof size);

    FileReader reader;
    if (!reader.open(file.path, ReadPattern::randomAccess)) return false;
    unsigned char* sample = buffer(threadBuffers().sample, sampleBytes);
    const size_t head = file.size < sampleBytes ? static_cast<size_t>(file.size) : sampleBytes;
    size_t got = 0;
    // A file that shrank since its size was taken gives a short read and drops out.
    if (!reader.readAt(0, sample, head, got) || got != head) return false;
    h = fnv1a(h, sample, got);
    if (file.size > sampleBytes) {
        if (!reader.readAt(file.size - sampleBytes, sample, sampleBytes, got) || got != sampleBytes) return false;
        h = fnv1a(h, sample, got);
    }
    hash = h;
    return true;
}

bool contentHash(const DuplicateFile& file, uint64_t& hash) {
    if (duplicateScanCancelled()) return false;
    FileReader reader;
    if (!reader.open(file.path, ReadPattern::sequential)) return false;
    unsigned char* block = buffer(threadBuffers().block, blockBytes);
    uint64_t h = fnvOffsetBasis;
    for (;;) {
        if (duplicateScanCancelled()) return false;
        size_t got = 0;
        if (!reader.read(block, blockBytes, got)) return false;
        if (got == 0) break;
        h = fnv1a(h, block, got);
    }
    hash = h;
    return true;
}

bool sameContent(std::u16string_view a, std::u16string_view b) {
    if (duplicateScanCancelled()) return false;
    FileReader first;
    FileReader second;
    if (!first.open(a, ReadPattern::sequential) || !second.open(b, ReadPattern::sequential)) return false;
    ThreadBuffers& buffers = threadBuffers();
    unsigned char* one = buffer(buffers.first, blockBytes);
    unsigned char* two = buffer(buffers.second, blockBytes);
    for (;;) {
        size_t gotOne = 0;
        size_t gotTwo = 0;
        if (!first.read(one, blockBytes, gotOne) || !second.read(two, blockBytes, gotTwo)) return false;
        if (gotOne != gotTwo) return false;
        if (gotOne == 0) return true;
        if (std::memcmp(one, two, gotOne) != 0) return false;
        if (duplicateScanCancelled()) return false;
    }
}
