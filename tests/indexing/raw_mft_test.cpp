// The raw MFT reader on images written byte by byte: what it takes from each
// record, extension records, a fragmented $MFT, and damage of every kind
// skipped and counted without losing the records around it.
#include "engine/indexing/raw_mft.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>

#include "base/utf_text.h"
#include "tests/support/ntfs_image.h"

namespace {

// Byte 16384 of the image. Record slots are counted from here when one is overwritten, and two
// failure cases wipe or cut the table at this place, so the value has to follow the builder.
constexpr uint64_t tableOffset = 4 * 4096;  // where the builder puts $MFT

// Serves byte ranges from the image. The lambda holds a reference, so the image must outlive the
// reader. Testing the offset first keeps image.size() - offset from wrapping around; a range that
// passes the end by even one byte is refused whole, not cut short.
VolumeBytesReader readerOf(const std::vector<unsigned char>& image) {
    return [&image](uint64_t offset, void* out, uint32_t size) {
        if (offset > image.size() || image.size() - offset < size) return false;
        std::memcpy(out, image.data() + offset, size);
        return true;
    };
}

// The fields of an MftEntry the tests compare. The name is missing because it becomes the map key.
struct Seen {
    uint64_t parent;
    bool isDirectory;
    uint64_t size;
    int64_t created;
    int64_t modified;
};

// Entries by name; the test trees use unique names.
std::map<std::string, Seen> byName(const MftListing& listing) {
    // A later entry with the same name replaces an earlier one, so the size of this map alone
    // cannot reveal duplicates.
    std::map<std::string, Seen> seen;
    for (const MftEntry& entry : listing.entries) {
        // An entry owns no text: nameStart and nameUnits cut its name out of one string shared by
        // the whole listing, counted in UTF-16 units.
        seen[wideToUtf8(listing.names.substr(entry.nameStart, entry.nameUnits))] = {
            entry.parentReference, entry.isDirectory, entry.size, entry.createdUnix, entry.modifiedUnix};
    }
    return seen;
}

MftListing readImage(const std::vector<unsigned char>& image) {
    MftListing listing;
    std::string error;
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After a failure the caller's checks still run, on whatever the listing holds by then.
    EXPECT_TRUE(readRawMft(readerOf(image), listing, error)) << error;
    return listing;
}

// The same tree goes through both table layouts, and the same checks must hold for both:
// fragmentation may not show in the listing.
TEST(RawMft, ReadsNamesParentsSizesAndTimes) {
    for (const bool fragmented : {false, true}) {
        SCOPED_TRACE(fragmented ? "fragmented $MFT" : "contiguous $MFT");
        NtfsImageBuilder builder;
        if (fragmented) builder.fragmentMft();
        const uint64_t docs = builder.addFolder(builder.root(), u"docs", 1500000000, 1500000500);
        builder.addFile(docs, u"small.txt", 400, 1600000000, 1600000900);
        // 5000000000 is above 4294967295, so a size squeezed into 32 bits anywhere on the way
        // would show.
        builder.addFile(docs, u"large.bin", 5000000000ULL);
        builder.addFile(builder.root(), u"empty", 0);
        // Enough records that the second half of the table lies in the second piece.
        for (int i = 0; i < 40; ++i) builder.addFile(docs, utf8ToWide("f" + std::to_string(i)), i);
        const MftListing listing = readImage(builder.image());
        EXPECT_EQ(listing.rootReference, builder.root());
        EXPECT_EQ(listing.damagedRecords, 0u);
        const auto seen = byName(listing);
        // docs, small.txt, large.bin and empty make 4, and the loop adds f0 to f39: 44.
        ASSERT_EQ(seen.size(), 44u);  // no metadata files, no root
        EXPECT_EQ(seen.at("docs").parent, builder.root());
        EXPECT_TRUE(seen.at("docs").isDirectory);
        EXPECT_EQ(seen.at("docs").created, 1500000000);
        EXPECT_EQ(seen.at("docs").modified, 1500000500);
        EXPECT_EQ(seen.at("small.txt").parent, docs);
        EXPECT_EQ(seen.at("small.txt").size, 400u);
        EXPECT_EQ(seen.at("small.txt").created, 1600000000);
        EXPECT_EQ(seen.at("small.txt").modified, 1600000900);
        EXPECT_EQ(seen.at("large.bin").size, 5000000000ULL);
        EXPECT_EQ(seen.at("empty").size, 0u);
        EXPECT_EQ(seen.at("f39").size, 39u);
    }
}

// The third value of a name is its NTFS name space: 0 POSIX, 1 Win32, 2 DOS. Entries come from
// names, not from records: the five records hold seven names, of which the two DOS names and the
// deleted record's name drop out, leaving four.
TEST(RawMft, LongNameWinsOverDosNameAndDosOnlyRecordsAreLeftOut) {
    NtfsImageBuilder builder;
    ImageRecord both;
    both.index = builder.nextIndex();
    both.names = {{builder.root(), u"LONGFI~1.TXT", 2}, {builder.root(), u"long file name.txt", 1}};
    builder.add(both);
    ImageRecord posix;
    posix.index = builder.nextIndex();
    posix.names = {{builder.root(), u"Case.txt", 0}};
    builder.add(posix);
    ImageRecord dosOnly;
    dosOnly.index = builder.nextIndex();
    dosOnly.names = {{builder.root(), u"DOSONLY.TXT", 2}};
    builder.add(dosOnly);
    ImageRecord links;  // two hard links: each long name an entry
    links.index = builder.nextIndex();
    links.names = {{builder.root(), u"first.txt", 1}, {builder.root(), u"second.txt", 1}};
    builder.add(links);
    ImageRecord deleted;
    deleted.index = builder.nextIndex();
    deleted.inUse = false;
    deleted.names = {{builder.root(), u"deleted.txt", 1}};
    builder.add(deleted);

    const MftListing listing = readImage(builder.image());
    const auto seen = byName(listing);
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_TRUE(seen.contains("long file name.txt"));
    EXPECT_TRUE(seen.contains("Case.txt"));
    EXPECT_TRUE(seen.contains("first.txt"));
    EXPECT_TRUE(seen.contains("second.txt"));
    // Counted on the list as well, because the map would fold two entries of one name together.
    EXPECT_EQ(listing.entries.size(), 4u);
}

// A file reference holds the record index in its low 48 bits and the sequence number above them.
// Here the times come from record 40, the size from 41 and the names from 41 and 44, so no entry
// is complete until all three records are merged. The size found in 41 must also reach the links
// named in 44.
TEST(RawMft, AttributesInExtensionRecordsJoinTheirBase) {
    NtfsImageBuilder builder;
    ImageRecord base;
    base.index = 40;
    base.sequence = 3;
    base.createdUnix = 1700000000;
    base.modifiedUnix = 1700000001;
    builder.add(base);  // times only: name and data moved out
    ImageRecord extension;
    extension.index = 41;
    extension.baseReference = base.reference();
    extension.names = {{builder.root(), u"spread.dat", 1}};
    extension.hasData = true;
    extension.resident = false;
    extension.dataSize = 123456789;
    builder.add(extension);
    ImageRecord more;  // two more names of the same file in a second extension record
    more.index = 44;
    more.baseReference = base.reference();
    more.names = {{builder.root(), u"SPREAD~1.DAT", 2}, {builder.root(), u"link one.dat", 1},
                  {builder.root(), u"link two.dat", 0}};
    builder.add(more);
    ImageRecord stale;  // names a base of an earlier sequence number: ignored
    stale.index = 42;
    stale.baseReference = (uint64_t{2} << 48) | 40;
    stale.names = {{builder.root(), u"stale.dat", 1}};
    builder.add(stale);
    ImageRecord orphan;  // its base record holds nothing: no entry
    orphan.index = 43;
    orphan.baseReference = (uint64_t{1} << 48) | 45;
    orphan.names = {{builder.root(), u"orphan.dat", 1}};
    builder.add(orphan);

    const MftListing listing = readImage(builder.image());
    const auto seen = byName(listing);
    // Six names were written in extension records; the DOS name, the stale one and the orphan go,
    // which leaves three.
    ASSERT_EQ(seen.size(), 3u);
    for (const char* name : {"spread.dat", "link one.dat", "link two.dat"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(seen.contains(name));
        EXPECT_EQ(seen.at(name).size, 123456789u);
        EXPECT_EQ(seen.at(name).created, 1700000000);
    }
    // Entries carry the number of base record 40, not that of 41 or 44, where their names were
    // found.
    for (const MftEntry& entry : listing.entries) EXPECT_EQ(entry.reference, base.reference());
}

// Byte offsets inside a record the builder writes (1024 bytes, attributes from 0x38).
struct Damage {
    const char* what;
    // Receives the encoded bytes of one record and spoils them in place.
    std::function<void(std::vector<unsigned char>&)> apply;
};

// Calls name T explicitly because it sets how many bytes are written: poke<uint16_t>(r, 6, 9)
// touches bytes 6 and 7, while a deduced int would run on to byte 9. The copy works at unaligned
// offsets; the caller must keep at + sizeof(T) inside the buffer.
template <typename T>
void poke(std::vector<unsigned char>& record, size_t at, T value) {
    std::memcpy(record.data() + at, &value, sizeof value);
}

TEST(RawMft, DamagedRecordsAreSkippedAndCounted) {
    // Header fields are hit at 4, 6, 0x14 and 0x18, then the first attribute at 0x38: its length
    // at +4, value length at +16, value offset at +20. The last case sets the bytes in use to 0x38
    // + 0x60 = 152, which cuts the attribute list off before its end marker.
    const std::vector<Damage> damages = {
        {"torn write (sector tail differs from the update number)", [](auto& r) { r[511] ^= 0xFF; }},
        {"update sequence count wrong", [](auto& r) { poke<uint16_t>(r, 6, 9); }},
        {"update sequence array past the record", [](auto& r) { poke<uint16_t>(r, 4, 1020); }},
        {"bytes in use beyond the record", [](auto& r) { poke<uint32_t>(r, 0x18, 5000); }},
        {"first attribute beyond the bytes in use", [](auto& r) { poke<uint16_t>(r, 0x14, 1000); }},
        {"BAAD signature", [](auto& r) { std::memcpy(r.data(), "BAAD", 4); }},
        {"garbage instead of a record", [](auto& r) { std::memset(r.data(), 0x5A, r.size()); }},
        {"attribute length zero", [](auto& r) { poke<uint32_t>(r, 0x38 + 4, 0); }},
        {"attribute length past the record", [](auto& r) { poke<uint32_t>(r, 0x38 + 4, 0x10000); }},
        {"value offset past the attribute", [](auto& r) { poke<uint16_t>(r, 0x38 + 20, 0x7FF0); }},
        {"value length past the attribute", [](auto& r) { poke<uint32_t>(r, 0x38 + 16, 0x7FFFFFFF); }},
        {"name longer than its value", [](auto& r) {
             uint32_t standardLength = 0;  // $FILE_NAME follows $STANDARD_INFORMATION
             std::memcpy(&standardLength, r.data() + 0x38 + 4, 4);
             // 0x18 steps over the attribute header and 0x40 reaches the name's length byte.
             // victim.txt has 10 units; 200 would need 400 bytes, more than the value holds.
             r[0x38 + standardLength + 0x18 + 0x40] = 200;
         }},
        {"no end marker", [](auto& r) { poke<uint32_t>(r, 0x18, 0x38 + 0x60); }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        NtfsImageBuilder builder;
        builder.addFile(builder.root(), u"before.txt", 1);
        const uint64_t victim = builder.addFile(builder.root(), u"victim.txt", 2);
        builder.addFile(builder.root(), u"after.txt", 3);
        std::vector<unsigned char> image = builder.image();
        // Damage is applied after encoding, because the torn write case needs sector tails that
        // already carry the update number.
        std::vector<unsigned char> record = builder.encode(builder.record(victim));
        damage.apply(record);
        // The mask drops the sequence number from the reference and leaves the record index, which
        // is small enough here for 16 bits.
        overwriteRecord(image, tableOffset, builder.recordSize(), victim & 0xFFFF, record);
        const MftListing listing = readImage(image);
        // The victim counts once and leaves no entry. A reader that lost its place at the damage
        // would miss after.txt behind it.
        EXPECT_EQ(listing.damagedRecords, 1u);
        const auto seen = byName(listing);
        EXPECT_EQ(seen.size(), 2u);
        EXPECT_TRUE(seen.contains("before.txt") && seen.contains("after.txt"));
    }
}

// These faults hit what is needed to find the table at all, so the whole read fails instead of
// counting one damaged record.
TEST(RawMft, VolumesThatCannotBeReadFailWithAReason) {
    NtfsImageBuilder builder;
    builder.addFile(builder.root(), u"a.txt", 1);
    const std::vector<unsigned char> good = builder.image();
    // In the case with runs past the volume all image bytes are still there, so only the size
    // field at 0x28 can give the fault away. The shortened volume keeps 2048 bytes of the table,
    // two records of 1024.
    const std::vector<std::pair<const char*, std::function<void(std::vector<unsigned char>&)>>> cases = {
        {"no NTFS signature", [](auto& i) { std::memcpy(i.data() + 3, "FAT32   ", 8); }},
        {"sector size zero", [](auto& i) { poke<uint16_t>(i, 0x0B, 0); }},
        {"record size code nonsense", [](auto& i) { i[0x40] = 0x7F; }},
        {"$MFT beyond the volume", [](auto& i) { poke<uint64_t>(i, 0x30, uint64_t{1} << 40); }},
        {"$MFT record damaged", [](auto& i) { std::memset(i.data() + tableOffset, 0, 1024); }},
        {"runs of $MFT past the volume", [](auto& i) { poke<uint64_t>(i, 0x28, 64); }},
        {"volume shorter than its table", [](auto& i) { i.resize(tableOffset + 2048); }},
    };
    for (const auto& [what, damage] : cases) {
        SCOPED_TRACE(what);
        // A fresh copy for each case, so that damage does not add up.
        std::vector<unsigned char> image = good;
        damage(image);
        MftListing listing;
        std::string error;
        EXPECT_FALSE(readRawMft(readerOf(image), listing, error));
        EXPECT_FALSE(error.empty());
    }
    MftListing listing;
    std::string error;
    EXPECT_FALSE(readRawMft([](uint64_t, void*, uint32_t) { return false; }, listing, error));
    EXPECT_EQ(error, "The volume could not be read.");
    // Even the intact image is refused once the last callback answers true; the calls above leave
    // that argument out.
    EXPECT_FALSE(readRawMft(readerOf(good), listing, error, [] { return true; }));
}

}  // namespace
