/*
 * Turns in-memory records into NTFS bytes. Records gather in a vector whose position is the record
 * number; encode() makes one into a FILE record, table() lays them out in that order and builds
 * record 0 itself, and image() puts the table behind a boot sector at the clusters record 0 names.
 * table() and image() both ask placeMft() with the same record count, size and fragmentation,
 * which keeps the data runs and the copied bytes in step. Integers are copied in host byte order,
 * so the layout relies on a little-endian host.
 */
#include "tests/support/ntfs_image.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// Also the stride of the fixups: encode() and table() swap the last two bytes of each 512-byte
// piece of a record.
constexpr uint32_t sectorSize = 512;
constexpr uint32_t clusterSize = 4096;
constexpr uint64_t mftCluster = 4;
constexpr uint64_t fragmentGapClusters = 16;
// In a 1024-byte record, 400 bytes of data take 424 with their header. The record header (56),
// times (96) and end marker (8) then leave 432 of the permitted 1016 bytes for the name attribute.
constexpr uint64_t residentLimit = 400;

// Grows the buffer when the value ends past it, so writing at size() appends. Callers spell out T
// because it fixes the width on disk; memcpy allows offsets that are not aligned for T.
template <typename T>
void put(std::vector<unsigned char>& bytes, size_t at, T value) {
    if (bytes.size() < at + sizeof value) bytes.resize(at + sizeof value);
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

size_t align8(size_t value) { return (value + 7) & ~size_t{7}; }

// Writes a 24-byte header, then the value. The length at +4 includes the padding, since a reader
// adds it to reach the next attribute; the one at +16 is the value's exact size. A 10-byte value
// gives 10 at +16 and align8(34) = 40 at +4.
void appendResident(std::vector<unsigned char>& out, uint32_t type, uint16_t id,
                    const std::vector<unsigned char>& value) {
    const size_t start = out.size();
    const size_t length = align8(0x18 + value.size());
    out.resize(start + length, 0);
    put<uint32_t>(out, start, type);
    put<uint32_t>(out, start + 4, static_cast<uint32_t>(length));
    put<uint16_t>(out, start + 10, 0x18);
    put<uint16_t>(out, start + 14, id);
    put<uint32_t>(out, start + 16, static_cast<uint32_t>(value.size()));
    put<uint16_t>(out, start + 20, 0x18);
    std::copy(value.begin(), value.end(), out.begin() + static_cast<long>(start + 0x18));
}

// Runs as (clusters, lcn) with lcn -1 for sparse.
std::vector<unsigned char> encodeRuns(const std::vector<std::pair<uint64_t, int64_t>>& runs) {
    // Each run becomes a header byte, its length and its offset, low bytes first. For (2, 4) and
    // (2, 22) the result is 11 02 04, 11 02 12, 00 in hex: the second offset is stored as the
    // distance 22 - 4 = 18.
    std::vector<unsigned char> out;
    // Starting from 0 makes the first stored offset the absolute cluster number.
    int64_t previous = 0;
    auto bytesFor = [](uint64_t value, bool isSigned) {
        unsigned count = 1;
        while (count < 8) {
            const int shift = 8 * count;
            if (!isSigned && (value >> shift) == 0) break;
            if (isSigned) {
                const auto signedValue = static_cast<int64_t>(value);
                // Offsets are signed, so the top bit of the last byte must agree with the sign:
                // 127 fits one byte, but 128 needs two, as 0x80 alone would read back as -128. The
                // loop stops at eight bytes, before the shift could reach 64.
                const int64_t limit = int64_t{1} << (shift - 1);
                if (signedValue >= -limit && signedValue < limit) break;
            }
            ++count;
        }
        return count;
    };
    for (const auto& [clusters, lcn] : runs) {
        const unsigned lengthBytes = bytesFor(clusters, false);
        unsigned offsetBytes = 0;
        uint64_t delta = 0;
        // A sparse run stores no offset bytes and leaves previous alone, so the next placed run is
        // measured from the last one that had a cluster.
        if (lcn >= 0) {
            // Negative when a run lies before the previous one; the unsigned cast keeps the two's
            // complement bits that are written out below.
            delta = static_cast<uint64_t>(lcn - previous);
            offsetBytes = bytesFor(delta, true);
            previous = lcn;
        }
        out.push_back(static_cast<unsigned char>(offsetBytes << 4 | lengthBytes));
        for (unsigned i = 0; i < lengthBytes; ++i) out.push_back(static_cast<unsigned char>(clusters >> (8 * i)));
        for (unsigned i = 0; i < offsetBytes; ++i) out.push_back(static_cast<unsigned char>(delta >> (8 * i)));
    }
    // A zero header byte ends the run list.
    out.push_back(0);
    return out;
}

// Writes a 64-byte header followed by the encoded runs. The runs' total gives the last cluster and
// the allocated size, so they must cover the whole stream; size itself is stored as given.
void appendNonResident(std::vector<unsigned char>& out, uint32_t type, uint16_t id, uint64_t size,
                       const std::vector<std::pair<uint64_t, int64_t>>& runs) {
    const std::vector<unsigned char> encoded = encodeRuns(runs);
    uint64_t clusters = 0;
    for (const auto& run : runs) clusters += run.first;
    const size_t start = out.size();
    const size_t length = align8(0x40 + encoded.size());
    out.resize(start + length, 0);
    put<uint32_t>(out, start, type);
    put<uint32_t>(out, start + 4, static_cast<uint32_t>(length));
    out[start + 8] = 1;
    put<uint16_t>(out, start + 10, 0x40);
    put<uint16_t>(out, start + 14, id);
    put<uint64_t>(out, start + 16, 0);
    // The last cluster number is inclusive: 4 clusters give 3. Without the test, an empty stream
    // would wrap to the largest 64-bit value.
    put<uint64_t>(out, start + 24, clusters == 0 ? 0 : clusters - 1);
    put<uint16_t>(out, start + 32, 0x40);
    // Allocation counts whole clusters, while the two fields after it hold the exact size: 5000
    // bytes in 2 clusters give 8192, 5000 and 5000.
    put<uint64_t>(out, start + 40, clusters * clusterSize);
    put<uint64_t>(out, start + 48, size);
    put<uint64_t>(out, start + 56, size);
    std::copy(encoded.begin(), encoded.end(), out.begin() + static_cast<long>(start + 0x40));
}

struct MftPlacement {
    uint64_t tableBytes = 0;
    std::vector<std::pair<uint64_t, int64_t>> runs;  // clusters, lcn
};

// Rounds the table up to whole clusters and splits them when asked, which takes at least two.
// Sixteen 1024-byte records fill 4 clusters: unfragmented they are one run at cluster 4,
// fragmented 2 at cluster 4 and 2 at 4 + 2 + 16 = 22.
MftPlacement placeMft(uint64_t recordCount, uint32_t recordSize, bool fragmented) {
    MftPlacement placement;
    placement.tableBytes = recordCount * recordSize;
    const uint64_t clusters = (placement.tableBytes + clusterSize - 1) / clusterSize;
    if (!fragmented || clusters < 2) {
        placement.runs.push_back({clusters, static_cast<int64_t>(mftCluster)});
    } else {
        const uint64_t first = clusters / 2;
        placement.runs.push_back({first, static_cast<int64_t>(mftCluster)});
        placement.runs.push_back({clusters - first, static_cast<int64_t>(mftCluster + first + fragmentGapClusters)});
    }
    return placement;
}

}  // namespace

// Counts 100-nanosecond steps from 1601; the constant is the distance to 1970. The unsigned
// arithmetic wraps, so times before 1970 come out right too: -1 gives 116444735990000000.
uint64_t fileTimeFromUnix(int64_t unixSeconds) {
    return static_cast<uint64_t>(unixSeconds) * 10000000ULL + 116444736000000000ULL;
}

// Seeds record 5, the root folder; add() fills 0 to 4 with unused records on the way.
NtfsImageBuilder::NtfsImageBuilder(uint32_t recordSize) : recordSize_(recordSize) {
    ImageRecord root;
    root.index = 5;
    root.sequence = 5;
    root.isDirectory = true;
    // The root is its own parent. Index and sequence must be set before this line, because
    // reference() is built from them.
    root.names.push_back({root.reference(), u".", 3});
    add(root);
}

// Must match the index and sequence the constructor gives the root, as children store this value
// as their parent.
uint64_t NtfsImageBuilder::root() const { return (uint64_t{5} << 48) | 5; }

// Numbers below 16 are kept for NTFS's own files: the vector holds 6 records after construction,
// yet the first new one gets 16, the next 17.
uint64_t NtfsImageBuilder::nextIndex() const { return std::max<uint64_t>(16, records_.size()); }

// Fills any gap up to the index with unused records, so that position and record number agree; an
// occupied index is replaced. The returned reference is good only until a later add() grows the
// vector.
ImageRecord& NtfsImageBuilder::add(ImageRecord record) {
    const uint64_t index = record.index;
    for (uint64_t i = records_.size(); i <= index; ++i) {
        ImageRecord unused;
        unused.index = i;
        unused.inUse = false;
        records_.push_back(std::move(unused));
    }
    records_[index] = std::move(record);
    return records_[index];
}

// Keeps the low 48 bits, the record number. The sequence in the upper 16 is not compared, and a
// number past the end throws std::out_of_range.
ImageRecord& NtfsImageBuilder::record(uint64_t reference) { return records_.at(reference & 0x0000FFFFFFFFFFFFULL); }

uint64_t NtfsImageBuilder::addFolder(uint64_t parent, std::u16string name, int64_t createdUnix, int64_t modifiedUnix) {
    ImageRecord record;
    record.index = nextIndex();
    record.isDirectory = true;
    record.createdUnix = createdUnix;
    record.modifiedUnix = modifiedUnix;
    record.names.push_back({parent, std::move(name), 1});
    return add(std::move(record)).reference();
}

uint64_t NtfsImageBuilder::addFile(uint64_t parent, std::u16string name, uint64_t size, int64_t createdUnix,
                                   int64_t modifiedUnix) {
    ImageRecord record;
    record.index = nextIndex();
    record.createdUnix = createdUnix;
    record.modifiedUnix = modifiedUnix;
    record.names.push_back({parent, std::move(name), 1});
    record.hasData = true;
    record.dataSize = size;
    record.resident = size <= residentLimit;
    return add(std::move(record)).reference();
}

// Builds the header, then the attributes in a separate buffer, and applies the fixups last. The
// record size must be a multiple of 512.
std::vector<unsigned char> NtfsImageBuilder::encode(const ImageRecord& record) const {
    std::vector<unsigned char> out(recordSize_, 0);
    // Only an unused record without names stays blank. One with names is written in full with its
    // in-use flag clear, as a deleted file looks.
    if (!record.inUse && record.names.empty()) return out;
    const uint32_t strides = recordSize_ / sectorSize;
    std::memcpy(out.data(), "FILE", 4);
    put<uint16_t>(out, 4, 0x30);
    // One entry for the update number and one per sector: 3 for a 1024-byte record.
    put<uint16_t>(out, 6, static_cast<uint16_t>(strides + 1));
    put<uint16_t>(out, 0x10, record.sequence);
    put<uint16_t>(out, 0x12, static_cast<uint16_t>(record.names.size()));
    // Attributes begin after the update sequence array, 8-aligned: 48 + 6 = 54 becomes 56 for
    // 1024-byte records, 48 + 18 = 66 becomes 72 for 4096.
    const size_t firstAttribute = align8(0x30 + 2 * (strides + 1));
    put<uint16_t>(out, 0x14, static_cast<uint16_t>(firstAttribute));
    put<uint16_t>(out, 0x16, static_cast<uint16_t>((record.inUse ? 1 : 0) | (record.isDirectory ? 2 : 0)));
    put<uint32_t>(out, 0x1C, recordSize_);
    put<uint64_t>(out, 0x20, record.baseReference);
    put<uint32_t>(out, 0x2C, static_cast<uint32_t>(record.index));

    std::vector<unsigned char> attributes;
    uint16_t id = 0;
    // The times belong to the base record, so an extension record goes without them.
    if (record.hasTimes && record.baseReference == 0) {
        std::vector<unsigned char> value(0x48, 0);
        put<uint64_t>(value, 0, fileTimeFromUnix(record.createdUnix));
        put<uint64_t>(value, 8, fileTimeFromUnix(record.modifiedUnix));
        put<uint64_t>(value, 16, fileTimeFromUnix(record.modifiedUnix));
        put<uint64_t>(value, 24, fileTimeFromUnix(record.modifiedUnix));
        appendResident(attributes, 0x10, id++, value);
    }
    for (const ImageName& name : record.names) {
        std::vector<unsigned char> value(0x42 + 2 * name.text.size(), 0);
        put<uint64_t>(value, 0, name.parent);
        put<uint64_t>(value, 0x30, record.dataSize);
        put<uint32_t>(value, 0x38, record.isDirectory ? 0x10000000u : 0x20u);
        // The length is one byte counting UTF-16 units, so a name may have at most 255.
        value[0x40] = static_cast<unsigned char>(name.text.size());
        value[0x41] = name.nameSpace;
        std::memcpy(value.data() + 0x42, name.text.data(), 2 * name.text.size());
        appendResident(attributes, 0x30, id++, value);
    }
    if (record.hasData) {
        if (record.resident) {
            appendResident(attributes, 0x80, id++, std::vector<unsigned char>(record.dataSize, 0x61));
        } else {
            const uint64_t clusters = (record.dataSize + clusterSize - 1) / clusterSize;
            // A single sparse run spans the stream, so a huge file costs only a few bytes in the
            // image.
            appendNonResident(attributes, 0x80, id++, record.dataSize, {{clusters, -1}});
        }
    }
    // The end marker and a zero word take 8 bytes; table() counts on that size to find the marker
    // again.
    put<uint32_t>(attributes, attributes.size(), 0xFFFFFFFFu);
    attributes.resize(attributes.size() + 4, 0);
    // Checked before the copy, which would otherwise run past the record's buffer.
    if (firstAttribute + attributes.size() > recordSize_ - 8) throw std::length_error("record too full");
    std::copy(attributes.begin(), attributes.end(), out.begin() + static_cast<long>(firstAttribute));
    put<uint32_t>(out, 0x18, static_cast<uint32_t>(firstAttribute + attributes.size()));
    put<uint16_t>(out, 0x28, id);

    const uint16_t updateNumber = 0x0007;
    put<uint16_t>(out, 0x30, updateNumber);
    // Must come after all other writes, since it moves the real last two bytes of each sector into
    // the array and puts the update number in their place. For 1024 bytes, offsets 510 and 1022 go
    // to 0x32 and 0x34.
    for (uint32_t i = 0; i < strides; ++i) {
        const size_t tail = (i + 1) * sectorSize - 2;
        std::memcpy(out.data() + 0x30 + 2 * (i + 1), out.data() + tail, 2);
        put<uint16_t>(out, tail, updateNumber);
    }
    return out;
}

// Record 0 is encoded without data first and then gets its $DATA attribute, because its runs
// depend on the size of the whole table.
std::vector<unsigned char> NtfsImageBuilder::table() const {
    const uint64_t count = std::max<uint64_t>({records_.size(), 16, reserved_});
    const MftPlacement placement = placeMft(count, recordSize_, fragmented_);
    std::vector<unsigned char> bytes(count * recordSize_, 0);
    ImageRecord mft;
    mft.index = 0;
    mft.names.push_back({root(), u"$MFT", 3});
    std::vector<unsigned char> first = encode(mft);
    // $MFT's own $DATA is written by hand: its runs are real, not sparse.
    {
        std::vector<unsigned char> attributes;
        appendNonResident(attributes, 0x80, 9, placement.tableBytes, placement.runs);
        uint32_t end = 0;
        std::memcpy(&end, first.data() + 0x18, 4);
        // Undo the fixups, insert the attribute before the end marker, redo.
        const uint32_t strides = recordSize_ / sectorSize;
        // The inserted bytes may cross a sector tail, so the real tail bytes have to be back in
        // place before anything is moved in.
        for (uint32_t i = 0; i < strides; ++i) {
            std::memcpy(first.data() + (i + 1) * sectorSize - 2, first.data() + 0x30 + 2 * (i + 1), 2);
        }
        // The used size includes the 8 bytes of marker and zero word that encode() appended, so
        // the marker starts 8 before the end.
        const size_t marker = end - 8;
        std::copy(attributes.begin(), attributes.end(), first.begin() + static_cast<long>(marker));
        put<uint32_t>(first, marker + attributes.size(), 0xFFFFFFFFu);
        put<uint32_t>(first, marker + attributes.size() + 4, 0);
        put<uint32_t>(first, 0x18, static_cast<uint32_t>(end + attributes.size()));
        for (uint32_t i = 0; i < strides; ++i) {
            const size_t tail = (i + 1) * sectorSize - 2;
            std::memcpy(first.data() + 0x30 + 2 * (i + 1), first.data() + tail, 2);
            put<uint16_t>(first, tail, 0x0007);
        }
    }
    std::copy(first.begin(), first.end(), bytes.begin());
    // Starts at 1 because slot 0 was built above; whatever records_ holds there is not used.
    for (size_t i = 1; i < records_.size(); ++i) {
        if (!records_[i].inUse && records_[i].names.empty()) continue;
        const std::vector<unsigned char> encoded = encode(records_[i]);
        std::copy(encoded.begin(), encoded.end(), bytes.begin() + static_cast<long>(i * recordSize_));
    }
    return bytes;
}

std::vector<unsigned char> NtfsImageBuilder::image() const {
    const std::vector<unsigned char> records = table();
    // Taken from the finished table, so it includes reserved and minimum slots and placeMft()
    // returns the runs already written into record 0.
    const uint64_t count = records.size() / recordSize_;
    const MftPlacement placement = placeMft(count, recordSize_, fragmented_);
    uint64_t endCluster = 0;
    for (const auto& [clusters, lcn] : placement.runs) {
        endCluster = std::max<uint64_t>(endCluster, static_cast<uint64_t>(lcn) + clusters);
    }
    // Four zeroed clusters follow the farthest run; the mirror position in the boot sector,
    // endCluster + 1, falls among them.
    std::vector<unsigned char> bytes((endCluster + 4) * clusterSize, 0);
    bytes[0] = 0xEB;
    bytes[1] = 0x52;
    bytes[2] = 0x90;
    std::memcpy(bytes.data() + 3, "NTFS    ", 8);
    put<uint16_t>(bytes, 0x0B, sectorSize);
    bytes[0x0D] = clusterSize / sectorSize;
    put<uint64_t>(bytes, 0x28, bytes.size() / sectorSize - 1);
    put<uint64_t>(bytes, 0x30, mftCluster);
    put<uint64_t>(bytes, 0x38, endCluster + 1);
    // A negative value means a power of two in bytes rather than a count of clusters: 1024 is
    // 2^10, stored as -10 or 0xF6. The record size must therefore be a power of two.
    bytes[0x40] = static_cast<unsigned char>(-static_cast<int8_t>(__builtin_ctz(recordSize_)));
    bytes[0x44] = 1;
    bytes[0x1FE] = 0x55;
    bytes[0x1FF] = 0xAA;
    uint64_t copied = 0;
    for (const auto& [clusters, lcn] : placement.runs) {
        // Runs cover whole clusters, but the table may end inside the last one, so the copy stops
        // at its real end.
        const uint64_t length = std::min<uint64_t>(clusters * clusterSize, records.size() - copied);
        std::copy(records.begin() + static_cast<long>(copied), records.begin() + static_cast<long>(copied + length),
                  bytes.begin() + static_cast<long>(static_cast<uint64_t>(lcn) * clusterSize));
        copied += length;
    }
    return bytes;
}

// The record needs at least recordSize bytes, and the target must lie inside the buffer. The
// offset is 0 for table() and 16384 (cluster 4) for image(); in a fragmented image that reaches
// records of the first piece only.
void overwriteRecord(std::vector<unsigned char>& bytes, uint64_t tableOffset, uint32_t recordSize, uint64_t index,
                     const std::vector<unsigned char>& record) {
    std::copy(record.begin(), record.begin() + recordSize,
              bytes.begin() + static_cast<long>(tableOffset + index * recordSize));
}
