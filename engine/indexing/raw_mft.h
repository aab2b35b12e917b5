// Reading an NTFS volume's master file table from its bytes: the boot sector
// gives the geometry and where $MFT starts, $MFT's own record gives its data
// runs, and the FILE records are then read run by run in large blocks.
// decodeFileRecord applies the update-sequence fixups of one record and takes
// what the index needs: times from $STANDARD_INFORMATION, every long
// $FILE_NAME (Win32 or POSIX namespace; DOS 8.3 names are never used), the
// unnamed $DATA size. A file with several long names (hard links) is one
// entry per name, all with the file's reference, size and times. Attributes
// moved to extension records (those an $ATTRIBUTE_LIST names) are merged
// into their base record by its reference.
//
// Everything read is untrusted: each offset and length is checked before use,
// and a record that fails a check is skipped and counted, never trusted.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One name of an in-use file or folder, keyed by its file reference
// (sequence number in the top 16 bits), with the parent of that $FILE_NAME.
struct MftEntry {
    uint64_t reference = 0;
    uint64_t parentReference = 0;
    uint64_t size = 0;  // unnamed $DATA; 0 for folders
    int64_t createdUnix = 0;
    int64_t modifiedUnix = 0;
    uint32_t nameStart = 0;  // into MftListing::names
    uint16_t nameUnits = 0;
    bool isDirectory = false;
};

struct MftListing {
    std::vector<MftEntry> entries;  // in MFT order (a file's names side by side); metadata files left out
    std::u16string names;
    uint64_t rootReference = 0;
    uint64_t damagedRecords = 0;
};

// Reads size bytes at a byte offset of the volume into out; false when the
// read fails or comes back short.
using VolumeBytesReader = std::function<bool(uint64_t offset, void* out, uint32_t size)>;

// Asked between blocks; true ends the read.
using ReadCancelled = std::function<bool()>;

// The whole table. False with error (English text) when the volume is no
// NTFS volume, its $MFT cannot be located, a read fails, or cancelled says so.
bool readRawMft(const VolumeBytesReader& read, MftListing& listing, std::string& error,
                const ReadCancelled& cancelled = {});

// One long $FILE_NAME of a record.
struct DecodedName {
    uint64_t parentReference = 0;
    const unsigned char* name = nullptr;  // into the record, possibly unaligned
    uint16_t nameUnits = 0;
};

// What decoding one record yields: base records fill the entry; extension
// records contribute names and sizes to the base they name.
struct DecodedRecord {
    enum class Kind { unused, damaged, base, extension } kind = Kind::unused;
    uint64_t baseReference = 0;  // extension records
    uint16_t sequence = 0;
    bool isDirectory = false;
    bool hasTimes = false;
    bool hasName = false;
    bool hasSize = false;
    uint64_t size = 0;
    uint64_t createdTicks = 0;
    uint64_t modifiedTicks = 0;
    uint64_t parentReference = 0;  // of the first long name
    const unsigned char* name = nullptr;
    uint16_t nameUnits = 0;
};

// Decodes one record of recordSize bytes in place (the fixups rewrite it).
// names, when given, receives every long name in attribute order (emptied
// first; the caller reuses it from record to record).
DecodedRecord decodeFileRecord(unsigned char* record, uint32_t recordSize, std::vector<DecodedName>* names = nullptr);

// The records of one block of the table, appended to listing; firstIndex is
// the MFT number of the block's first record. Used by readRawMft and by
// measurements of decoding alone.
struct MftDecodeState;
void decodeMftBlock(MftDecodeState& state, unsigned char* block, size_t size, uint64_t firstIndex);

struct MftDecodeState {
    uint32_t recordSize = 1024;
    MftListing* listing = nullptr;
    std::vector<uint32_t> positionOf;  // MFT number -> 1 + index of its first entry, 0 when none
    std::vector<DecodedName> names;    // of the record being decoded
    struct Extension {
        uint64_t baseReference;
        uint64_t parentReference;
        uint64_t size;
        uint32_t nameStart;
        uint16_t nameUnits;
        bool hasName;
        bool hasSize;
    };
    std::vector<Extension> extensions;
};

// Merges extension records into their bases and drops entries left without a
// name; readRawMft calls it after the last block.
void finishMftListing(MftDecodeState& state);
