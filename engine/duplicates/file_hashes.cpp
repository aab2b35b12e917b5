/*
 * Computes the hashes and byte comparisons by which a scan tells files apart, for one file or for
 * many at a time. The batch forms advance several independent FNV-1a hashes together but arrive at
 * the same values as the single-file forms. Each thread reads into a buffer set of its own, taken
 * from an idle pool on first use; it has to call returnThreadBuffers before it ends for the set to
 * be reused. Cancelling makes the work stop early, so a missing result does not prove that a file
 * is unique.
 */
#include "engine/duplicates/file_hashes.h"

#include <algorithm>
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
    // Slots start empty and are allocated by buffer() when first needed, so a thread that only
    // takes samples never pays for the block buffers.
    std::unique_ptr<unsigned char[]> sample;
    std::unique_ptr<unsigned char[]> samples;
    std::unique_ptr<unsigned char[]> block;
    std::unique_ptr<unsigned char[]> first;
    std::unique_ptr<unsigned char[]> second;
    std::unique_ptr<unsigned char[]> batch;
};

// Neither the lock nor the list is ever destroyed, so a thread that ends late in process teardown
// can still hand its set back.
std::mutex& idleLock() {
    static std::mutex* lock = new std::mutex();
    return *lock;
}

// Touch the list only with idleLock held.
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
            // Ownership moves to the thread before pop_back, which would otherwise delete the set.
            set = idleSets().back().release();
            idleSets().pop_back();
        }
    }
    // Reached when the pool had nothing to offer; the allocation happens outside the lock.
    if (set == nullptr) set = new BufferSet();
    return *set;
}

// The size matters only on the first call for a slot, so each slot must always be asked for with
// the same size. The bytes are uninitialised or left over from an earlier file.
unsigned char* buffer(std::unique_ptr<unsigned char[]>& slot, size_t bytes) {
    if (!slot) slot.reset(new unsigned char[bytes]);
    return slot.get();
}

}  // namespace

// Buffer pointers obtained earlier are off limits after this call, since another thread may take
// the set at once. Calling it without a set does nothing.
void returnThreadBuffers() {
    BufferSet*& set = threadSet();
    if (set == nullptr) return;
    std::lock_guard lock(idleLock());
    idleSets().emplace_back(set);
    set = nullptr;
}

void releaseScanBuffers() {
    // Puts the caller's own set among those freed. It takes idleLock itself, so it must run before
    // the lock below; std::mutex is not recursive.
    returnThreadBuffers();
    std::lock_guard lock(idleLock());
    // Sets that other threads still hold are not in the list and stay alive.
    idleSets().clear();
}

// Takes the hash so far, so data can be fed in pieces: hashing "ab" and then "c" from that result
// equals hashing "abc".
uint64_t fnv1a(uint64_t hash, const unsigned char* bytes, size_t count) {
    size_t i = 0;
    // Each step depends on the one before, so the loop is bound by the
    // multiply's latency; reading eight bytes at a time spares the loads.
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        // Going from the low byte up follows memory order on a little-endian machine, which gives
        // the same result as the byte loop below.
        for (int shift = 0; shift < 64; shift += 8) hash = (hash ^ ((word >> shift) & 0xFF)) * fnvPrime;
    }
    for (; i < count; ++i) hash = (hash ^ bytes[i]) * fnvPrime;
    return hash;
}

bool sampleHash(const DuplicateFile& file, uint64_t& hash) {
    FileIdentity identity;
    return sampleHash(file, hash, identity);
}

// False covers a cancel, a failed open and a short read alike. hash is written only on success,
// but identity may already be filled when a later read fails.
bool sampleHash(const DuplicateFile& file, uint64_t& hash, FileIdentity& identity) {
    if (duplicateScanCancelled()) return false;
    uint64_t h = fnvOffsetBasis;
    unsigned char size[8];
    // Low byte first whatever the machine: size 0x0102 is hashed as 02 01 and six zero bytes.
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
    // A smaller file was covered whole by the head. Just above the limit the two samples overlap:
    // with 64 KiB samples, a 100 KiB file has its middle 28 KiB hashed twice, which is harmless as
    // equal files do the same.
    if (file.size > sampleBytes) {
        if (!reader.readAt(file.size - sampleBytes, sample, sampleBytes, got) || got != sampleBytes) return false;
        h = fnv1a(h, sample, got);
    }
    hash = h;
    return true;
}

// Reads the files one by one, then hashes their samples side by side, with the same results as
// sampleHash. Entries past sampleBatchFiles are skipped without touching their succeeded flag, so
// callers must not pass more than that.
void sampleHashes(const DuplicateFile* const* files, size_t count, uint64_t* hashes, FileIdentity* identities,
                  char* succeeded) {
    // Each file gets two neighbouring samples: for read = 3 the head starts at sample 6 and the
    // tail at sample 7.
    unsigned char* area = buffer(threadBuffers().samples, sampleBatchFiles * 2 * sampleBytes);
    uint64_t laneHashes[sampleBatchFiles] = {};
    uint64_t* lanes[sampleBatchFiles] = {};
    const unsigned char* heads[sampleBatchFiles] = {};
    const unsigned char* tails[sampleBatchFiles] = {};
    size_t headCounts[sampleBatchFiles] = {};
    size_t tailCounts[sampleBatchFiles] = {};
    // Maps a lane back to its file, since failed files take no lane: if file 1 of 0, 1 and 2
    // fails, this holds 0, 2.
    size_t slotOf[sampleBatchFiles] = {};
    size_t read = 0;
    for (size_t i = 0; i < count && i < sampleBatchFiles; ++i) {
        succeeded[i] = 0;
        if (duplicateScanCancelled()) continue;
        const DuplicateFile& file = *files[i];
        // read advances only when a file succeeds, so the next file overwrites the space of a
        // failed one.
        unsigned char* head = area + read * 2 * sampleBytes;
        unsigned char* tail = head + sampleBytes;
        FileReader reader;
        if (!reader.open(file.path, ReadPattern::randomAccess) || !reader.identity(identities[i])) continue;
        const size_t headCount = file.size < sampleBytes ? static_cast<size_t>(file.size) : sampleBytes;
        size_t got = 0;
        // A file that shrank since its size was taken gives a short read and drops out.
        if (!reader.readAt(0, head, headCount, got) || got != headCount) continue;
        // Stays 0 for a file the head covers whole; its lane then passes through the tail round
        // unchanged.
        size_t tailCount = 0;
        if (file.size > sampleBytes) {
            if (!reader.readAt(file.size - sampleBytes, tail, sampleBytes, got) || got != sampleBytes) continue;
            tailCount = sampleBytes;
        }
        unsigned char size[8];
        for (int b = 0; b < 8; ++b) size[b] = static_cast<unsigned char>(file.size >> (8 * b));
        laneHashes[read] = fnv1a(fnvOffsetBasis, size, sizeof size);
        lanes[read] = &laneHashes[read];
        heads[read] = head;
        tails[read] = tail;
        headCounts[read] = headCount;
        tailCounts[read] = tailCount;
        slotOf[read++] = i;
    }
    // Heads must go before tails, as in sampleHash. The lanes point at laneHashes, so the second
    // call carries on from the first one's results.
    fnv1aSideBySide(lanes, heads, headCounts, read);
    fnv1aSideBySide(lanes, tails, tailCounts, read);
    for (size_t lane = 0; lane < read; ++lane) {
        hashes[slotOf[lane]] = laneHashes[lane];
        succeeded[slotOf[lane]] = 1;
    }
}

// Reads until the end of the file and not up to file.size, so the hash describes the bytes present
// now. An empty file yields fnvOffsetBasis.
bool contentHash(const DuplicateFile& file, uint64_t& hash) {
    if (duplicateScanCancelled()) return false;
    FileReader reader;
    if (!reader.open(file.path, ReadPattern::sequential)) return false;
    unsigned char* block = buffer(threadBuffers().block, blockBytes);
    uint64_t h = fnvOffsetBasis;
    for (;;) {
        // Checked before each block, so a cancel need not wait for the end of a huge file.
        if (duplicateScanCancelled()) return false;
        size_t got = 0;
        if (!reader.read(block, blockBytes, got)) return false;
        if (got == 0) break;
        h = fnv1a(h, block, got);
    }
    hash = h;
    return true;
}

// False means different, unreadable or cancelled; a caller that must tell these apart has to check
// the cancel flag itself.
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
        // Relies on read() coming back short only at the end of a file; otherwise equal files
        // could be judged different here.
        if (gotOne != gotTwo) return false;
        // Both files ended in the same round with every earlier block equal.
        if (gotOne == 0) return true;
        if (std::memcmp(one, two, gotOne) != 0) return false;
        if (duplicateScanCancelled()) return false;
    }
}

// Gives each run the result fnv1a would give it, but interleaves the runs so that one hash's
// multiply overlaps the others'. Seven runs are handled as four, two and one. The hash pointers
// must be distinct, because values are held in locals and written back at the end of a group.
void fnv1aSideBySide(uint64_t* const* hashes, const unsigned char* const* bytes, const size_t* counts, size_t runs) {
    size_t run = 0;
    for (; run + 4 <= runs; run += 4) {
        uint64_t h0 = *hashes[run], h1 = *hashes[run + 1], h2 = *hashes[run + 2], h3 = *hashes[run + 3];
        const unsigned char* b0 = bytes[run];
        const unsigned char* b1 = bytes[run + 1];
        const unsigned char* b2 = bytes[run + 2];
        const unsigned char* b3 = bytes[run + 3];
        // The lanes advance together only as far as the shortest run. Counts of 20, 17, 30 and 16
        // share 16 bytes; fnv1a then finishes the remaining 4, 1, 14 and 0 one lane at a time.
        const size_t common = std::min({counts[run], counts[run + 1], counts[run + 2], counts[run + 3]});
        size_t i = 0;
        for (; i + 8 <= common; i += 8) {
            uint64_t w0, w1, w2, w3;
            std::memcpy(&w0, b0 + i, 8);
            std::memcpy(&w1, b1 + i, 8);
            std::memcpy(&w2, b2 + i, 8);
            std::memcpy(&w3, b3 + i, 8);
            for (int shift = 0; shift < 64; shift += 8) {
                h0 = (h0 ^ ((w0 >> shift) & 0xFF)) * fnvPrime;
                h1 = (h1 ^ ((w1 >> shift) & 0xFF)) * fnvPrime;
                h2 = (h2 ^ ((w2 >> shift) & 0xFF)) * fnvPrime;
                h3 = (h3 ^ ((w3 >> shift) & 0xFF)) * fnvPrime;
            }
        }
        *hashes[run] = fnv1a(h0, b0 + i, counts[run] - i);
        *hashes[run + 1] = fnv1a(h1, b1 + i, counts[run + 1] - i);
        *hashes[run + 2] = fnv1a(h2, b2 + i, counts[run + 2] - i);
        *hashes[run + 3] = fnv1a(h3, b3 + i, counts[run + 3] - i);
    }
    // At most three runs are left here.
    if (run + 2 <= runs) {
        uint64_t h0 = *hashes[run], h1 = *hashes[run + 1];
        const unsigned char* b0 = bytes[run];
        const unsigned char* b1 = bytes[run + 1];
        const size_t common = std::min(counts[run], counts[run + 1]);
        size_t i = 0;
        for (; i < common; ++i) {
            h0 = (h0 ^ b0[i]) * fnvPrime;
            h1 = (h1 ^ b1[i]) * fnvPrime;
        }
        *hashes[run] = fnv1a(h0, b0 + i, counts[run] - i);
        *hashes[run + 1] = fnv1a(h1, b1 + i, counts[run + 1] - i);
        run += 2;
    }
    if (run < runs) *hashes[run] = fnv1a(*hashes[run], bytes[run], counts[run]);
}

namespace {

// One file being read. It holds a block on loan from the bundle's free list from admission until
// release, and got is the length of its latest read.
struct Stream {
    FileReader reader;
    unsigned char* block = nullptr;
    size_t got = 0;
    bool open = false;
};

// Files of one batch whose bytes so far are equal, with the hash of those bytes.
struct EqualSet {
    // Indices into the bundle's stream list, never empty once the set is in use. The front one
    // speaks for the set: its block is the one hashed and its file becomes the leader.
    std::vector<size_t> streams;
    uint64_t hash = fnvOffsetBasis;
};

// Splits a set of streams that were equal so far by the block each just
// read: a stream joins the first new set whose first stream read the same
// bytes, else starts a set of its own. The new sets carry the hash so far.
void refine(const EqualSet& set, const std::vector<Stream>& streams, std::vector<EqualSet>& into) {
    // Sets before this index came from other parents and may belong to another batch, so streams
    // are not compared with them.
    const size_t firstNew = into.size();
    for (const size_t s : set.streams) {
        const Stream& stream = streams[s];
        // Its last read failed and its block is already back in the free list.
        if (!stream.open) continue;
        bool placed = false;
        for (size_t r = firstNew; r < into.size() && !placed; ++r) {
            const Stream& other = streams[into[r].streams.front()];
            // Lengths are compared first, which also keeps files that have just ended (got 0)
            // apart from those with more data.
            if (other.got == stream.got && std::memcmp(other.block, stream.block, stream.got) == 0) {
                into[r].streams.push_back(s);
                placed = true;
            }
        }
        // The hash does not yet include the new block; the caller adds it once per surviving set.
        if (!placed) into.push_back({{s}, set.hash});
    }
}

}  // namespace

// Reads all admitted files in step, one block per round, splitting sets as soon as blocks differ.
// Files that stay equal share one hash computation and are settled when they end. Nothing is
// written for files that fail, are ruled out or are cut off by a cancel, so the caller must clear
// the succeeded flags beforehand.
void contentHashBundle(const ContentBatch* batches, size_t count) {
    unsigned char* blocks = buffer(threadBuffers().batch, contentBundleFiles * blockBytes);
    std::vector<unsigned char*> freeBlocks;
    // Pushed last to first, so blocks are handed out from the start of the buffer.
    for (size_t i = contentBundleFiles; i-- > 0;) freeBlocks.push_back(blocks + i * blockBytes);
    // Running totals that number the files across batches: batches of 3 and 2 files give 0, 3, 5,
    // so the second batch starts at stream 3.
    std::vector<size_t> firstStream(count + 1, 0);
    for (size_t b = 0; b < count; ++b) firstStream[b + 1] = firstStream[b] + (batches[b].end - batches[b].begin);
    std::vector<Stream> streams(firstStream[count]);
    std::vector<size_t> batchOf(streams.size());
    const auto release = [&](Stream& stream) {
        stream.reader.close();
        stream.open = false;
        // The null check keeps a block from entering the free list twice, which would let two
        // files read into the same memory.
        if (stream.block != nullptr) freeBlocks.push_back(stream.block);
        stream.block = nullptr;
    };
    // Every set holds streams of one batch whose bytes so far are equal.
    // A batch joins when blocks are free for all its files, so that long
    // files are hashed beside a stream of shorter ones.
    std::vector<EqualSet> sets;
    size_t nextBatch = 0;
    const auto admit = [&] {
        while (nextBatch < count) {
            const ContentBatch& batch = batches[nextBatch];
            // Batches enter strictly in order, so one that does not fit holds back those behind
            // it. One with more than contentBundleFiles files would never fit, and the loop would
            // end without it.
            if (batch.end - batch.begin > freeBlocks.size()) return;
            EqualSet alive;
            for (size_t s = firstStream[nextBatch], f = batch.begin; f < batch.end; ++s, ++f) {
                batchOf[s] = nextBatch;
                streams[s].block = freeBlocks.back();
                freeBlocks.pop_back();
                streams[s].open = streams[s].reader.open((*batch.files)[f].path, ReadPattern::sequential);
                if (streams[s].open) alive.streams.push_back(s);
                else release(streams[s]);
            }
            // With fewer than two files left open, a whole class has nothing to compare, so its
            // blocks go straight back.
            if (batch.wholeClass && alive.streams.size() < 2) {
                for (const size_t s : alive.streams) release(streams[s]);
            } else if (!alive.streams.empty()) {
                sets.push_back(std::move(alive));
            }
            ++nextBatch;
        }
    };
    const auto settle = [&](const EqualSet& set) {
        const size_t b = batchOf[set.streams.front()];
        const ContentBatch& batch = batches[b];
        // Turns a stream number back into a file index: with batch.begin 10 and firstStream 3,
        // stream 5 is file 12.
        const size_t leader = batch.begin + (set.streams.front() - firstStream[b]);
        for (const size_t member : set.streams) {
            const size_t file = batch.begin + (member - firstStream[b]);
            batch.out->hashes[file] = set.hash;
            batch.out->succeeded[file] = 1;
            // The leader points to itself, and equal files share one leader.
            if (batch.equalTo != nullptr) (*batch.equalTo)[file] = static_cast<uint32_t>(leader);
            release(streams[member]);
        }
    };
    std::vector<uint64_t*> hashes;
    std::vector<const unsigned char*> bytes;
    std::vector<size_t> counts;
    // Admission runs again before each round, so blocks freed in the last one let waiting batches
    // in.
    for (admit(); !sets.empty(); admit()) {
        if (duplicateScanCancelled()) return;
        for (const EqualSet& set : sets) {
            for (const size_t member : set.streams) {
                Stream& stream = streams[member];
                // A failed read takes the stream out here; refine then leaves it out of the new
                // sets.
                if (!stream.reader.read(stream.block, blockBytes, stream.got)) release(stream);
            }
        }
        std::vector<EqualSet> refined;
        for (const EqualSet& set : sets) refine(set, streams, refined);
        std::vector<EqualSet> next;
        for (EqualSet& set : refined) {
            // Unequal to every other file of the whole class: it can never be
            // reported, so it is read no further.
            if (batches[batchOf[set.streams.front()]].wholeClass && set.streams.size() < 2) {
                release(streams[set.streams.front()]);
            } else if (streams[set.streams.front()].got == 0) {
                // refine groups by read length, so if the front stream read nothing, every member
                // has ended: same length, same bytes.
                settle(set);
            } else {
                next.push_back(std::move(set));
            }
        }
        // The members of a set read the same bytes: one hash for them all.
        hashes.clear();
        // The three lists keep their capacity from round to round.
        bytes.clear();
        counts.clear();
        for (EqualSet& set : next) {
            const Stream& first = streams[set.streams.front()];
            // Points into next, which must not grow or move until the hashing below is done.
            hashes.push_back(&set.hash);
            bytes.push_back(first.block);
            counts.push_back(first.got);
        }
        fnv1aSideBySide(hashes.data(), bytes.data(), counts.data(), hashes.size());
        sets = std::move(next);
    }
}

void contentHashBatch(const std::vector<DuplicateFile>& files, size_t begin, size_t end, bool wholeClass,
                      ParallelHashes& out) {
    // The null equalTo means leaders are not recorded; the range must still fit into
    // contentBundleFiles.
    const ContentBatch batch{&files, begin, end, wholeClass, &out, nullptr};
    contentHashBundle(&batch, 1);
}
