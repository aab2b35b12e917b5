/*
 * Reads the NTFS master file table straight from volume bytes and turns it into a list of named
 * entries. The boot sector gives the geometry, record 0 of the table gives the extents the table
 * occupies, and those extents are read in large blocks and decoded record by record. Decoding
 * fills a listing and, beside it, a state of entry positions and of names and sizes found in
 * extension records. Only after the last block are those extension parts joined to their files,
 * because a base record may come later than its extension. Sizes and offsets from the disk are
 * checked before they are used for pointer arithmetic.
 */
#include "engine/indexing/raw_mft.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "engine/index/file_time.h"
#include "engine/indexing/usn_record.h"

namespace {

constexpr uint32_t attributeStandardInformation = 0x10;
constexpr uint32_t attributeAttributeList = 0x20;
constexpr uint32_t attributeFileName = 0x30;
constexpr uint32_t attributeData = 0x80;
constexpr uint32_t attributeEnd = 0xFFFFFFFF;

constexpr uint16_t recordInUse = 0x0001;
constexpr uint16_t recordIsDirectory = 0x0002;

constexpr uint8_t namespaceDos = 2;

constexpr uint64_t rootRecord = 5;
constexpr uint64_t firstUserRecord = 16;  // below: $MFT, $LogFile, $Extend and the other metadata files
// A file reference holds the record number in its low 48 bits and the sequence number in the top
// 16; this mask keeps the number.
constexpr uint64_t recordNumberMask = 0x0000FFFFFFFFFFFFULL;

// Update-sequence strides are 512 bytes whatever the sector size.
constexpr uint32_t fixupStride = 512;

// 4 MiB is a multiple of each record size readGeometry accepts (powers of two up to 64 KiB), so a
// full block read from a record boundary also ends on one.
constexpr uint32_t blockBytes = 4u << 20;

// Puts back the last two bytes of each 512-byte stride, which on disk hold a check value. The
// array starts with that check value, followed by one saved pair per stride: a 1024-byte record
// has 2 strides, so count must be 3, and bytes 510 and 1022 are where the pairs go. The record is
// changed in place, so run this once per read; after a false return some strides may already be
// restored.
bool applyFixups(unsigned char* record, uint32_t recordSize) {
    const uint16_t offset = readLittle<uint16_t>(record + 4);
    const uint16_t count = readLittle<uint16_t>(record + 6);
    const uint32_t strides = recordSize / fixupStride;
    if (count != strides + 1 || offset < 0x28 || offset % 2 != 0 || offset + 2u * count > recordSize) return false;
    const unsigned char* array = record + offset;
    for (uint32_t i = 0; i < strides; ++i) {
        unsigned char* tail = record + (i + 1) * fixupStride - 2;
        if (std::memcmp(tail, array, 2) != 0) return false;  // a torn write
        std::memcpy(tail, array + 2 * (i + 1), 2);
    }
    return true;
}

// One attribute's header, checked to lie inside the record's used bytes.
struct Attribute {
    uint32_t type;
    const unsigned char* at;
    uint32_t length;
    bool nonResident;
    uint8_t nameUnits;
    // Resident value, checked to lie inside the attribute.
    const unsigned char* value;
    // Stays 0 with a null value for a non-resident attribute, so callers test the pointer to tell
    // that from an empty resident value.
    uint32_t valueLength;
};

// end means the end marker was met; bad means a header or its contents would leave the used bytes,
// and the walk can't go on.
enum class Read { ok, end, bad };

// Parses the header at offset without moving on; the caller adds attribute.length to reach the
// next one. On bad or end the attribute may be only partly filled and must not be used.
Read readAttribute(const unsigned char* record, uint32_t offset, uint32_t used, Attribute& attribute) {
    // The order matters: the subtraction is unsigned and would wrap if offset were past used. Four
    // bytes are enough here because the end marker is a bare type with no header behind it.
    if (offset > used || used - offset < 4) return Read::bad;
    attribute.type = readLittle<uint32_t>(record + offset);
    if (attribute.type == attributeEnd) return Read::end;
    if (used - offset < 16) return Read::bad;
    const unsigned char* at = record + offset;
    attribute.at = at;
    attribute.length = readLittle<uint32_t>(at + 4);
    // The minimum of 16 also guarantees progress, since a length of 0 would keep the callers'
    // loops on the same attribute forever.
    if (attribute.length < 16 || attribute.length % 8 != 0 || attribute.length > used - offset) return Read::bad;
    attribute.nonResident = at[8] != 0;
    attribute.nameUnits = at[9];
    const uint16_t nameOffset = readLittle<uint16_t>(at + 10);
    if (attribute.nameUnits != 0 && nameOffset + 2u * attribute.nameUnits > attribute.length) return Read::bad;
    attribute.value = nullptr;
    attribute.valueLength = 0;
    if (!attribute.nonResident) {
        // The header grows with the form: 24 bytes when resident, 64 when not. Later reads at +16,
        // +32 and +48 of a non-resident attribute rely on the second bound.
        if (attribute.length < 24) return Read::bad;
        const uint32_t valueLength = readLittle<uint32_t>(at + 16);
        const uint16_t valueOffset = readLittle<uint16_t>(at + 20);
        if (valueOffset > attribute.length || valueLength > attribute.length - valueOffset) return Read::bad;
        attribute.value = at + valueOffset;
        attribute.valueLength = valueLength;
    } else if (attribute.length < 64) {
        return Read::bad;
    }
    return Read::ok;
}

// Data runs of a non-resident attribute: (cluster count, first cluster)
// pairs; a sparse run has no clusters on disk and is returned with lcn -1.
struct Run {
    uint64_t clusters;
    int64_t lcn;
};

// Appends to runs, so the pieces of one stream can be gathered from several records; a false
// return may leave some already added. A header byte gives the size of the two fields that follow.
// Bytes 21 08 00 10 mean one length byte and two offset bytes: 8 clusters at 0x1000, or 4096. A
// following 11 04 F0 means 4 clusters at 4096 - 16 = 4080. The attribute must be non-resident.
bool decodeRuns(const Attribute& attribute, std::vector<Run>& runs) {
    const uint16_t runsOffset = readLittle<uint16_t>(attribute.at + 32);
    if (runsOffset < 64 || runsOffset >= attribute.length) return false;
    const unsigned char* at = attribute.at + runsOffset;
    const unsigned char* end = attribute.at + attribute.length;
    // Offsets are relative to the previous run that has clusters on disk; a sparse run leaves this
    // value as it is.
    int64_t lcn = 0;
    while (at < end && *at != 0) {
        const unsigned lengthBytes = *at & 0x0F;
        const unsigned offsetBytes = *at >> 4;
        ++at;
        if (lengthBytes == 0 || lengthBytes > 8 || offsetBytes > 8 ||
            static_cast<size_t>(end - at) < lengthBytes + offsetBytes) {
            return false;
        }
        uint64_t clusters = 0;
        for (unsigned i = 0; i < lengthBytes; ++i) clusters |= static_cast<uint64_t>(at[i]) << (8 * i);
        at += lengthBytes;
        if (offsetBytes == 0) {
            runs.push_back({clusters, -1});
            continue;
        }
        uint64_t delta = 0;
        for (unsigned i = 0; i < offsetBytes; ++i) delta |= static_cast<uint64_t>(at[i]) << (8 * i);
        // Eight offset bytes already fill the value, and a shift by 64 would be undefined, hence
        // the test. One byte F0 becomes -16 this way.
        if (offsetBytes < 8 && (at[offsetBytes - 1] & 0x80)) delta |= ~0ULL << (8 * offsetBytes);  // sign-extend
        at += offsetBytes;
        lcn = static_cast<int64_t>(static_cast<uint64_t>(lcn) + delta);  // wraps instead of overflowing
        if (lcn < 0) return false;
        runs.push_back({clusters, lcn});
    }
    return true;
}

}  // namespace

// Checks and decodes one record in place. The name pointers, in the result and in names, point
// into record, so they must be copied before that buffer is reused. The result itself carries the
// first usable name, while names, if given, gets each of them, one per hard link. When the kind is
// damaged, the other fields and names may be half filled.
DecodedRecord decodeFileRecord(unsigned char* record, uint32_t recordSize, std::vector<DecodedName>* names) {
    DecodedRecord decoded;
    if (names != nullptr) names->clear();
    if (recordSize < fixupStride || recordSize % fixupStride != 0) {
        decoded.kind = DecodedRecord::Kind::damaged;
        return decoded;
    }
    if (std::memcmp(record, "FILE", 4) != 0) {
        // Never-used slots are zero; anything else ("BAAD", garbage) is damage.
        if (readLittle<uint32_t>(record) != 0) decoded.kind = DecodedRecord::Kind::damaged;
        return decoded;
    }
    // The flags can be read before the fixups, because those touch only the last two bytes of each
    // stride and this field lies near the start.
    const uint16_t flags = readLittle<uint16_t>(record + 0x16);
    if (!(flags & recordInUse)) return decoded;
    // Assume damage from here on, so each early return below reports it; only a chain that reaches
    // its end marker changes the kind.
    decoded.kind = DecodedRecord::Kind::damaged;
    if (!applyFixups(record, recordSize)) return decoded;
    const uint16_t firstAttribute = readLittle<uint16_t>(record + 0x14);
    const uint32_t used = readLittle<uint32_t>(record + 0x18);
    if (used > recordSize || firstAttribute < 0x2A || firstAttribute >= used) return decoded;
    decoded.sequence = readLittle<uint16_t>(record + 0x10);
    decoded.baseReference = readLittle<uint64_t>(record + 0x20);
    decoded.isDirectory = (flags & recordIsDirectory) != 0;

    Attribute attribute;
    uint32_t offset = firstAttribute;
    Read step;
    while ((step = readAttribute(record, offset, used, attribute)) == Read::ok) {
        offset += attribute.length;
        switch (attribute.type) {
            case attributeStandardInformation:
                if (!decoded.hasTimes && attribute.value != nullptr && attribute.valueLength >= 0x20) {
                    decoded.createdTicks = readLittle<uint64_t>(attribute.value);
                    decoded.modifiedTicks = readLittle<uint64_t>(attribute.value + 8);
                    decoded.hasTimes = true;
                }
                break;
            case attributeFileName: {
                if (attribute.value == nullptr || attribute.valueLength < 0x42) return decoded;
                const unsigned char* value = attribute.value;
                const uint8_t units = value[0x40];
                // The fixed part takes 0x42 bytes and the name two bytes per unit: a name of 5
                // units needs 66 + 10 = 76 bytes.
                if (0x42u + 2u * units > attribute.valueLength) return decoded;
                // The short DOS alias is skipped because the same link also has a long name, and
                // counting both would list the file twice.
                if (units == 0 || value[0x41] == namespaceDos) break;
                if (names != nullptr) names->push_back({readLittle<uint64_t>(value), value + 0x42, units});
                if (decoded.hasName) break;
                decoded.parentReference = readLittle<uint64_t>(value);
                decoded.name = value + 0x42;
                decoded.nameUnits = units;
                decoded.hasName = true;
                break;
            }
            case attributeData:
                // A named $DATA is an alternate stream and doesn't count as the file's size.
                if (decoded.hasSize || attribute.nameUnits != 0) break;
                if (!attribute.nonResident) {
                    decoded.size = attribute.valueLength;
                    decoded.hasSize = true;
                } else if (readLittle<uint64_t>(attribute.at + 16) == 0) {
                    // Only the extent starting at VCN 0 carries the stream's sizes.
                    decoded.size = readLittle<uint64_t>(attribute.at + 48);
                    decoded.hasSize = true;
                }
                break;
            default: break;
        }
    }
    if (step != Read::end) return decoded;  // the chain broke before its end marker
    // A base record has no base of its own, so its field is 0; an extension names the record it
    // belongs to.
    decoded.kind = decoded.baseReference == 0 ? DecodedRecord::Kind::base : DecodedRecord::Kind::extension;
    return decoded;
}

// Decodes the whole records in block, where firstIndex is the table number of the first; that
// number becomes part of each reference, so callers must keep it exact. Damaged and unused slots
// still take up a number. The block is modified by the fixups. Once the last block is done,
// finishMftListing must run.
void decodeMftBlock(MftDecodeState& state, unsigned char* block, size_t size, uint64_t firstIndex) {
    MftListing& listing = *state.listing;
    const uint32_t recordSize = state.recordSize;
    std::vector<DecodedName>& names = state.names;
    // Copies a name into the shared pool and returns its start as an index, not a pointer, because
    // the pool moves when it grows and the block is reused.
    const auto storeName = [&listing](const DecodedName& name) {
        const auto start = static_cast<uint32_t>(listing.names.size());
        listing.names.resize(start + name.nameUnits);
        std::memcpy(listing.names.data() + start, name.name, 2u * name.nameUnits);
        return start;
    };
    for (size_t at = 0; at + recordSize <= size; at += recordSize) {
        const uint64_t index = firstIndex + at / recordSize;
        const DecodedRecord decoded = decodeFileRecord(block + at, recordSize, &names);
        if (decoded.kind == DecodedRecord::Kind::unused) continue;
        if (decoded.kind == DecodedRecord::Kind::damaged) {
            ++listing.damagedRecords;
            continue;
        }
        // Sequence 3 and record 40 give 0x0003000000000028. The sequence tells a file from an
        // earlier one that used the same record.
        const uint64_t reference = (static_cast<uint64_t>(decoded.sequence) << 48) | index;
        if (decoded.kind == DecodedRecord::Kind::extension) {
            // Metadata files get no entries, so parts belonging to them would never find a home.
            if ((decoded.baseReference & recordNumberMask) < firstUserRecord) continue;
            if (decoded.hasSize) {
                // Size and names are queued separately: an extension with a size and two names
                // adds three items.
                state.extensions.push_back({decoded.baseReference, 0, decoded.size, 0, 0, false, true});
            }
            for (const DecodedName& name : names) {
                state.extensions.push_back(
                    {decoded.baseReference, name.parentReference, 0, storeName(name), name.nameUnits, true, false});
            }
            continue;
        }
        // The root is record 5, below the first user record, so it has to be noted before the next
        // line skips it.
        if (index == rootRecord) listing.rootReference = reference;
        if (index < firstUserRecord) continue;
        // Extension records may carry this file's names or size; they find
        // its first entry by number.
        if (state.positionOf.size() <= index) {
            // Doubling keeps the cost of growth low while indexes rise steadily; new slots are 0,
            // which means no entry.
            state.positionOf.resize(std::max<size_t>(index + 1, state.positionOf.size() * 2));
        }
        // Stored as position plus one, so 0 can stand for none; firstEntryOf subtracts it again.
        state.positionOf[index] = static_cast<uint32_t>(listing.entries.size() + 1);
        MftEntry entry;
        entry.reference = reference;
        entry.isDirectory = decoded.isDirectory;
        if (decoded.hasTimes) {
            entry.createdUnix = unixFromFileTime(decoded.createdTicks);
            entry.modifiedUnix = unixFromFileTime(decoded.modifiedTicks);
        }
        if (!decoded.isDirectory) entry.size = decoded.size;
        if (names.empty()) {
            listing.entries.push_back(entry);  // its names are in extension records
            continue;
        }
        // One entry per name, added in a row; finishMftListing relies on them being neighbours
        // when it spreads a size.
        for (const DecodedName& name : names) {
            entry.parentReference = name.parentReference;
            entry.nameStart = storeName(name);
            entry.nameUnits = name.nameUnits;
            listing.entries.push_back(entry);
        }
    }
}

// Joins the queued extension parts to their files, then drops entries that still have no name. It
// must run once, after the last block. Positions in positionOf stay valid while entries are only
// appended, and stop being valid with the erase, which is why that comes last and the state is
// cleared after it.
void finishMftListing(MftDecodeState& state) {
    MftListing& listing = *state.listing;
    const auto firstEntryOf = [&](uint64_t baseReference) -> MftEntry* {
        const uint64_t index = baseReference & recordNumberMask;
        if (index >= state.positionOf.size() || state.positionOf[index] == 0) return nullptr;
        MftEntry& entry = listing.entries[state.positionOf[index] - 1];
        // Comparing the full reference, sequence included, keeps an extension of a deleted file
        // from being joined to the record's new owner.
        return entry.reference == baseReference ? &entry : nullptr;  // else left over from an earlier file
    };
    // Sizes first, so that names added below carry them: every name of the
    // base record is an entry of its own, side by side.
    for (const MftDecodeState::Extension& extension : state.extensions) {
        MftEntry* entry = extension.hasSize ? firstEntryOf(extension.baseReference) : nullptr;
        // A nonzero size that is already there wins, whether it came from the base record or an
        // earlier extension.
        if (entry == nullptr || entry->isDirectory || entry->size != 0) continue;
        const MftEntry* end = listing.entries.data() + listing.entries.size();
        for (MftEntry* name = entry; name != end && name->reference == entry->reference; ++name) {
            name->size = extension.size;
        }
    }
    // A name in an extension record is the base's first when it has none,
    // else one more entry of the same file.
    const size_t baseEntries = listing.entries.size();
    for (const MftDecodeState::Extension& extension : state.extensions) {
        MftEntry* entry = extension.hasName ? firstEntryOf(extension.baseReference) : nullptr;
        if (entry == nullptr || static_cast<size_t>(entry - listing.entries.data()) >= baseEntries) continue;
        // With no name in the base, the first extension name fills the placeholder entry. A second
        // one finds it filled and gets a copy, which carries over times, size and reference, so
        // only the name fields need replacing.
        if (entry->nameUnits != 0) {
            MftEntry another = *entry;
            listing.entries.push_back(another);
            // The append may have moved the vector, so the old pointer can't be used any more.
            entry = &listing.entries.back();
        }
        entry->parentReference = extension.parentReference;
        entry->nameStart = extension.nameStart;
        entry->nameUnits = extension.nameUnits;
    }
    std::erase_if(listing.entries, [](const MftEntry& entry) { return entry.nameUnits == 0; });
    state.extensions.clear();
    state.positionOf.clear();
}

namespace {

struct Geometry {
    uint32_t bytesPerSector = 0;
    uint64_t clusterSize = 0;
    uint32_t recordSize = 0;
    uint64_t volumeBytes = 0;
    uint64_t mftOffset = 0;
};

// Zero is ruled out by itself, since the bit test alone would accept it.
bool powerOfTwo(uint64_t value) { return value != 0 && (value & (value - 1)) == 0; }

// Checks the boot sector and derives the sizes that later arithmetic depends on. False means not
// NTFS or values out of range; geometry may then be partly filled.
bool readGeometry(const unsigned char* boot, Geometry& geometry) {
    if (std::memcmp(boot + 3, "NTFS    ", 8) != 0) return false;
    const uint16_t bytesPerSector = readLittle<uint16_t>(boot + 0x0B);
    if (bytesPerSector < 256 || bytesPerSector > 4096 || !powerOfTwo(bytesPerSector)) return false;
    const uint8_t sectorsCode = boot[0x0D];
    // Codes above 0x80 give clusters of 2^(256 - code) sectors (64 KiB and larger).
    const uint64_t sectorsPerCluster = sectorsCode <= 0x80 ? sectorsCode : uint64_t{1} << std::min(256 - sectorsCode, 31);
    if (!powerOfTwo(sectorsPerCluster)) return false;
    geometry.bytesPerSector = bytesPerSector;
    geometry.clusterSize = sectorsPerCluster * bytesPerSector;
    if (geometry.clusterSize > (2u << 20)) return false;
    const auto recordCode = static_cast<int8_t>(boot[0x40]);
    uint64_t recordSize = 0;
    // A positive code counts clusters per record; a negative one is a power of two in bytes, so
    // -10 (0xF6) gives 1024.
    if (recordCode > 0) recordSize = static_cast<uint64_t>(recordCode) * geometry.clusterSize;
    else if (recordCode >= -16 && recordCode <= -9) recordSize = uint64_t{1} << -recordCode;
    if (recordSize < fixupStride || recordSize > 65536 || !powerOfTwo(recordSize)) return false;
    geometry.recordSize = static_cast<uint32_t>(recordSize);
    const uint64_t totalSectors = readLittle<uint64_t>(boot + 0x28);
    if (totalSectors > UINT64_MAX / bytesPerSector) return false;
    geometry.volumeBytes = totalSectors * bytesPerSector;
    const uint64_t mftCluster = readLittle<uint64_t>(boot + 0x30);
    // Besides rejecting a table outside the volume, this keeps the multiplication below from
    // overflowing.
    if (mftCluster >= geometry.volumeBytes / geometry.clusterSize) return false;
    geometry.mftOffset = mftCluster * geometry.clusterSize;
    return true;
}

// Memory from the aligned operator new has to be released with the same alignment, which the
// default deleter of unique_ptr wouldn't do for a plain byte array.
struct AlignedDelete {
    void operator()(unsigned char* bytes) const { ::operator delete[](bytes, std::align_val_t(4096)); }
};
using Block = std::unique_ptr<unsigned char[], AlignedDelete>;

// Volume devices take only whole sectors at sector offsets; the buffer is
// page aligned for the same reason.
Block makeBlock(size_t size) { return Block(new (std::align_val_t(4096)) unsigned char[size]); }

// One contiguous piece of $MFT on the volume.
struct Extent {
    uint64_t offset;
    uint64_t length;
};

// The runs are in stream order, so a run's place in the table follows from the lengths before it.
struct MftLayout {
    std::vector<Run> runs;
    uint64_t dataSize = 0;
};

// The unnamed $DATA of an $MFT record: its runs appended, and the stream
// size when this is the extent starting at VCN 0.
bool mftDataOf(unsigned char* record, uint32_t recordSize, MftLayout& layout, std::vector<uint64_t>* listedRecords) {
    if (std::memcmp(record, "FILE", 4) != 0 || !applyFixups(record, recordSize)) return false;
    const uint16_t firstAttribute = readLittle<uint16_t>(record + 0x14);
    const uint32_t used = readLittle<uint32_t>(record + 0x18);
    if (used > recordSize || firstAttribute < 0x2A || firstAttribute >= used) return false;
    bool found = false;
    Attribute attribute;
    for (uint32_t offset = firstAttribute; readAttribute(record, offset, used, attribute) == Read::ok;
         offset += attribute.length) {
        if (attribute.type == attributeAttributeList && listedRecords != nullptr) {
            // Only a resident list is followed; a non-resident one means an
            // MFT so scattered that the enumeration serves it better.
            if (attribute.value == nullptr) return false;
            const unsigned char* at = attribute.value;
            const unsigned char* end = attribute.value + attribute.valueLength;
            while (end - at >= 0x1A) {
                const uint16_t length = readLittle<uint16_t>(at + 4);
                if (length < 0x1A || length > end - at) break;
                const uint64_t segment = readLittle<uint64_t>(at + 0x10) & recordNumberMask;
                // Only unnamed $DATA pieces matter, and segment 0 is the record being read, whose
                // runs are taken from it directly.
                if (readLittle<uint32_t>(at) == attributeData && at[6] == 0 && segment != 0) {
                    listedRecords->push_back(segment);
                }
                at += length;
            }
        }
        if (attribute.type != attributeData || attribute.nameUnits != 0 || !attribute.nonResident || found) continue;
        if (!decodeRuns(attribute, layout.runs)) return false;
        if (readLittle<uint64_t>(attribute.at + 16) == 0) layout.dataSize = readLittle<uint64_t>(attribute.at + 48);
        found = true;
    }
    return found;
}

// The byte offset of an MFT record through the runs known so far.
bool recordOffset(const MftLayout& layout, const Geometry& geometry, uint64_t index, uint64_t& offset) {
    const uint64_t byte = index * geometry.recordSize;
    uint64_t vcnByte = 0;
    for (const Run& run : layout.runs) {
        if (run.clusters > UINT64_MAX / geometry.clusterSize) return false;
        const uint64_t length = run.clusters * geometry.clusterSize;
        // The loop moves on only when byte is at or past the run's end, so vcnByte never exceeds
        // byte and the subtraction can't wrap.
        if (byte - vcnByte < length) {
            if (run.lcn < 0) return false;
            offset = static_cast<uint64_t>(run.lcn) * geometry.clusterSize + (byte - vcnByte);
            return true;
        }
        vcnByte += length;
    }
    return false;
}

bool readRecordAt(const VolumeBytesReader& read, const Geometry& geometry, uint64_t offset, Block& scratch) {
    // A record smaller than a sector is read with its whole sector.
    const uint64_t sectorStart = offset - offset % geometry.bytesPerSector;
    const uint64_t shift = offset - sectorStart;
    uint64_t span = shift + geometry.recordSize;
    span += (geometry.bytesPerSector - span % geometry.bytesPerSector) % geometry.bytesPerSector;
    if (!read(sectorStart, scratch.get(), static_cast<uint32_t>(span))) return false;
    if (shift != 0) std::memmove(scratch.get(), scratch.get() + shift, geometry.recordSize);
    return true;
}

// Finds where the table lies, as extents in table order whose lengths add up to a whole number of
// records. On failure error is set and extents may hold some pieces.
bool locateMft(const VolumeBytesReader& read, const Geometry& geometry, std::vector<Extent>& extents,
               std::string& error) {
    // Room for the largest record, 64 KiB, plus the part of a sector before and after it.
    Block scratch = makeBlock(2 * 65536);
    MftLayout layout;
    std::vector<uint64_t> listed;
    if (!readRecordAt(read, geometry, geometry.mftOffset, scratch)) {
        error = "The volume could not be read.";
        return false;
    }
    if (!mftDataOf(scratch.get(), geometry.recordSize, layout, &listed)) {
        error = "The $MFT record is damaged.";
        return false;
    }
    // Order matters: each extension record is located through the runs gathered so far, and its
    // own runs then extend the reach for the next. Scratch is overwritten each time, which is fine
    // because the list holds numbers, not pointers.
    for (const uint64_t index : listed) {
        uint64_t offset = 0;
        if (!recordOffset(layout, geometry, index, offset) || !readRecordAt(read, geometry, offset, scratch) ||
            !mftDataOf(scratch.get(), geometry.recordSize, layout, nullptr)) {
            error = "An extension record of $MFT is damaged.";
            return false;
        }
    }
    uint64_t remaining = layout.dataSize - layout.dataSize % geometry.recordSize;
    for (const Run& run : layout.runs) {
        if (remaining == 0) break;
        // The cluster count is checked first, so the subtraction can't wrap and the products below
        // stay within the volume's size.
        if (run.lcn < 0 || run.clusters > geometry.volumeBytes / geometry.clusterSize ||
            static_cast<uint64_t>(run.lcn) > geometry.volumeBytes / geometry.clusterSize - run.clusters) {
            error = "The data runs of $MFT leave the volume.";
            return false;
        }
        const uint64_t length = std::min(remaining, run.clusters * geometry.clusterSize);
        extents.push_back({static_cast<uint64_t>(run.lcn) * geometry.clusterSize, length});
        remaining -= length;
    }
    // A table smaller than one record leaves nothing remaining but no extents either, so both are
    // tested.
    if (remaining != 0 || extents.empty()) {
        error = "The data runs of $MFT are shorter than its size.";
        return false;
    }
    return true;
}

}  // namespace

// Runs the whole read: geometry, extents, blocks, then the joining of extension parts. The listing
// is emptied first and may hold partial results when false is returned, with the reason in error.
// Damaged records don't fail the read; they are only counted.
bool readRawMft(const VolumeBytesReader& read, MftListing& listing, std::string& error,
                const ReadCancelled& cancelled) {
    listing = MftListing();
    // 4096 bytes is the largest sector size readGeometry accepts, so this read is a whole number
    // of sectors before the real size is known.
    Block boot = makeBlock(4096);
    if (!read(0, boot.get(), 4096)) {
        error = "The volume could not be read.";
        return false;
    }
    Geometry geometry;
    if (!readGeometry(boot.get(), geometry)) {
        error = "The volume has no NTFS boot sector.";
        return false;
    }
    std::vector<Extent> extents;
    if (!locateMft(read, geometry, extents, error)) return false;

    MftDecodeState state;
    state.recordSize = geometry.recordSize;
    state.listing = &listing;
    // Records are decoded where they were read; one that an extent boundary
    // splits is put together in `carry` first.
    uint64_t tableBytes = 0;
    for (const Extent& extent : extents) tableBytes += extent.length;
    const auto blockSize = static_cast<uint32_t>(std::min<uint64_t>(blockBytes, tableBytes));
    Block block = makeBlock(blockSize);
    Block carry = makeBlock(geometry.recordSize);
    uint32_t carried = 0;
    // Counts table records across extents, not positions on the volume, because record numbers
    // follow the order of the stream.
    uint64_t nextIndex = 0;
    for (const Extent& extent : extents) {
        for (uint64_t done = 0; done < extent.length;) {
            // Asked once per block, so a stop waits for at most one read and its decoding; an
            // empty callback means the read can't be cancelled.
            if (cancelled && cancelled()) {
                error = "cancelled";
                return false;
            }
            const auto size = static_cast<uint32_t>(std::min<uint64_t>(blockSize, extent.length - done));
            if (!read(extent.offset + done, block.get(), size)) {
                error = "The volume could not be read.";
                return false;
            }
            done += size;
            uint32_t at = 0;
            // If an extent ends 512 bytes into a 1024-byte record, those bytes wait in carry and
            // the next read supplies the other 512. Decoding then starts at byte 512 of the block,
            // so a full 4 MiB block ends mid-record again and the carry is used for the following
            // read too.
            if (carried != 0) {
                const uint32_t need = std::min(geometry.recordSize - carried, size);
                std::memcpy(carry.get() + carried, block.get(), need);
                carried += need;
                at = need;
                if (carried == geometry.recordSize) {
                    decodeMftBlock(state, carry.get(), geometry.recordSize, nextIndex++);
                    carried = 0;
                }
            }
            const uint32_t whole = (size - at) / geometry.recordSize * geometry.recordSize;
            decodeMftBlock(state, block.get() + at, whole, nextIndex);
            nextIndex += whole / geometry.recordSize;
            at += whole;
            // Bytes are left over only when the carry was empty or has just been completed, so
            // carried is 0 here and the piece goes to the start.
            if (at < size) {
                std::memcpy(carry.get() + carried, block.get() + at, size - at);
                carried += size - at;
            }
        }
    }
    finishMftListing(state);
    // Without the root's reference the parent links have no known top, so the listing is refused
    // as a whole.
    if (listing.rootReference == 0) {
        error = "The volume's root folder record is missing.";
        return false;
    }
    return true;
}
