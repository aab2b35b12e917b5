// Small NTFS images written byte by byte, for what a real volume rarely
// shows on demand: damaged records, names and sizes moved to extension
// records, a fragmented $MFT, a million records for a benchmark. The bytes
// follow the on-disk layout (boot sector, FILE records with update-sequence
// fixups, resident and non-resident attributes, data runs); file data is
// never written, non-resident streams are sparse.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

uint64_t fileTimeFromUnix(int64_t unixSeconds);

struct ImageName {
    uint64_t parent;  // file reference of the folder
    std::u16string text;
    uint8_t nameSpace = 1;  // 0 POSIX, 1 Win32, 2 DOS, 3 Win32 and DOS
};

struct ImageRecord {
    uint64_t index = 0;
    uint16_t sequence = 1;
    bool inUse = true;
    bool isDirectory = false;
    uint64_t baseReference = 0;  // non-zero: an extension record of that file
    bool hasTimes = true;
    int64_t createdUnix = 0;
    int64_t modifiedUnix = 0;
    std::vector<ImageName> names;
    bool hasData = false;
    uint64_t dataSize = 0;
    bool resident = true;

    uint64_t reference() const { return (uint64_t{sequence} << 48) | index; }
};

class NtfsImageBuilder {
public:
    explicit NtfsImageBuilder(uint32_t recordSize = 1024);

    uint64_t root() const;  // the root folder's file reference
    uint64_t addFolder(uint64_t parent, std::u16string name, int64_t createdUnix = 1600000000,
                       int64_t modifiedUnix = 1600000100);
    // Streams of up to 400 bytes stay resident, larger ones are non-resident.
    uint64_t addFile(uint64_t parent, std::u16string name, uint64_t size, int64_t createdUnix = 1600000000,
                     int64_t modifiedUnix = 1600000100);
    ImageRecord& add(ImageRecord record);  // any record, at its own index
    ImageRecord& record(uint64_t reference);
    uint64_t nextIndex() const;

    // $MFT in two pieces, the second far behind the first.
    void fragmentMft() { fragmented_ = true; }
    // The table holds at least this many records (the rest unused).
    void reserveTable(uint64_t records) { reserved_ = records; }

    // One record's bytes, fixups applied.
    std::vector<unsigned char> encode(const ImageRecord& record) const;
    // The table alone: every record in MFT order, unused slots zero.
    std::vector<unsigned char> table() const;
    // A whole volume: boot sector, then the table where the boot sector says.
    std::vector<unsigned char> image() const;

    uint32_t recordSize() const { return recordSize_; }

private:
    uint32_t recordSize_;
    bool fragmented_ = false;
    uint64_t reserved_ = 0;
    std::vector<ImageRecord> records_;  // by index; index 0 ($MFT) is written by image()
};

// Replaces a record of a built image or table in place (e.g. a damaged one).
void overwriteRecord(std::vector<unsigned char>& bytes, uint64_t tableOffset, uint32_t recordSize, uint64_t index,
                     const std::vector<unsigned char>& record);
