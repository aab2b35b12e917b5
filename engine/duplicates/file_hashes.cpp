#include "engine/duplicates/file_hashes.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/file_reader.h"

namespace {

// Read buffers outlive the files they serve: a thread takes one set on its
// first use and hands it back when it ends, so the short-lived pools of a
// scan reuse the same memory instead of touching fresh pages per thread.
struct BufferSet {
    std::unique_ptr<unsigned char[]> sample;
    std::unique_ptr<unsigned char[]> block;
    std::unique_ptr<unsigned char[]> first;
    std::unique_ptr<unsigned char[]> second;
    std::unique_ptr<unsigned char[]> batch;
};

std::mutex& idleLock() {
    static std::mutex* lock = new std::mutex();
    return *lock;
}

std::vector<std::unique_ptr<BufferSet>>& idleSets() {
    static auto* sets = new std::vector<std::unique_ptr<BufferSet>>();
    return *sets;
}

// A plain pointer, not an object with a destructor: threads hand their set
// back themselves (returnThreadBuffers), which keeps thread exit free of
// per-thread destructors.
BufferSet*& threadSet() {
    thread_local BufferSet* set = nullptr;
    return set;
}

BufferSet& threadBuffers() {
    BufferSet*& set = threadSet();
    if (set == nullptr) {
        std::lock_guard lock(idleLock());
        if (!idleSets().empty()) {
            set = idleSets().back().release();
            idleSets().pop_back();
        }
    }
    if (set == nullptr) set = new BufferSet();
    return *set;
}

unsigned char* buffer(std::unique_ptr<unsigned char[]>& slot, size_t bytes) {
    if (!slot) slot.reset(new unsigned char[bytes]);
    return slot.get();
}

}  // namespace

void returnThreadBuffers() {
    BufferSet*& set = threadSet();
    if (set == nullptr) return;
    std::lock_guard lock(idleLock());
    idleSets().emplace_back(set);
    set = nullptr;
}

void releaseScanBuffers() {
    returnThreadBuffers();
    std::lock_guard lock(idleLock());
    idleSets().clear();
}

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
    FileIdentity identity;
    return sampleHash(file, hash, identity);
}

bool sampleHash(const DuplicateFile& file, uint64_t& hash, FileIdentity& identity) {
    if (duplicateScanCancelled()) return false;
    uint64_t h = fnvOffsetBasis;
    unsigned char size[8];
    for (int i = 0; i < 8; ++i) size[i] = static_cast<unsigned char>(file.size >> (8 * i));
    h = fnv1a(h, size, sizeof size);

    FileReader reader;
    if (!reader.open(file.path, ReadPattern::randomAccess) || !reader.identity(identity)) return false;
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
    BufferSet& buffers = threadBuffers();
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

namespace {

struct Stream {
    FileReader reader;
    unsigned char* block = nullptr;
    size_t got = 0;
    bool open = false;
};

// Splits each set of streams that were equal so far by the block each just
// read: a stream joins the first new set whose first stream read the same
// bytes, else starts a set of its own.
std::vector<std::vector<size_t>> refine(const std::vector<std::vector<size_t>>& sets, const std::vector<Stream>& streams) {
    std::vector<std::vector<size_t>> refined;
    for (const std::vector<size_t>& set : sets) {
        const size_t firstNew = refined.size();
        for (const size_t s : set) {
            const Stream& stream = streams[s];
            if (!stream.open) continue;
            bool placed = false;
            for (size_t r = firstNew; r < refined.size() && !placed; ++r) {
                const Stream& other = streams[refined[r].front()];
                if (other.got == stream.got && std::memcmp(other.block, stream.block, stream.got) == 0) {
                    refined[r].push_back(s);
                    placed = true;
                }
            }
            if (!placed) refined.push_back({s});
        }
    }
    return refined;
}

}  // namespace

void contentHashBatch(const std::vector<DuplicateFile>& files, size_t begin, size_t end, bool wholeClass,
                      ParallelHashes& out) {
    unsigned char* blocks = buffer(threadBuffers().batch, contentBatchFiles * blockBytes);
    std::vector<Stream> streams(end - begin);
    std::vector<size_t> alive;
    for (size_t s = 0; s < streams.size(); ++s) {
        streams[s].block = blocks + s * blockBytes;
        streams[s].open = streams[s].reader.open(files[begin + s].path, ReadPattern::sequential);
        if (streams[s].open) alive.push_back(s);
    }
    if (wholeClass && alive.size() < 2) return;
    // Every set holds streams whose bytes so far are equal; finished sets
    // reached the end together.
    std::vector<std::vector<size_t>> sets{alive};
    std::vector<std::vector<size_t>> finished;
    while (!sets.empty()) {
        if (duplicateScanCancelled()) return;
        for (const std::vector<size_t>& set : sets) {
            for (const size_t s : set) {
                Stream& stream = streams[s];
                if (!stream.reader.read(stream.block, blockBytes, stream.got)) {
                    stream.open = false;
                    stream.reader.close();
                }
            }
        }
        std::vector<std::vector<size_t>> next;
        for (std::vector<size_t>& set : refine(sets, streams)) {
            // Unequal to every other file of the whole class: it can never be
            // reported, so it is read no further.
            if (wholeClass && set.size() < 2) continue;
            if (streams[set.front()].got == 0) finished.push_back(std::move(set));
            else next.push_back(std::move(set));
        }
        sets = std::move(next);
    }
    // One hash per set of equal files, from its first file.
    for (const std::vector<size_t>& set : finished) {
        streams[set.front()].reader.close();
        uint64_t hash = 0;
        if (!contentHash(files[begin + set.front()], hash)) continue;
        for (const size_t s : set) {
            out.hashes[begin + s] = hash;
            out.succeeded[begin + s] = 1;
        }
    }
}
