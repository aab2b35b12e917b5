/*
 * Tests the cache file at three levels: an index saved and loaded back, raw bytes built by hand
 * and compared with the writer's output or fed to the loader, and stores and per-drive files that
 * must match what saving plain records gives. Each test works in its own ScopedCacheFolder and
 * finds its file through cacheFilePath, with the same letter and two flags the loader is asked
 * for. Bytes spells the format out separately, so a mistake shared by the engine's reader and
 * writer still shows.
 */
#include "engine/cache/index_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/cache/cache_location.h"
#include "engine/cache/drive_caches.h"
#include "tests/support/cache_folder.h"
#include "tests/support/synthetic_index.h"

namespace fs = std::filesystem;

namespace {

// The file format written field by field, independently of the engine's writer.
struct Bytes {
    std::string data;
    void u8(uint8_t value) { data.push_back(static_cast<char>(value)); }
    // Lowest byte first whatever the machine's own order, so version 4 becomes 04 00 00 00.
    void u32(uint32_t value) {
        for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(value >> (8 * i)));
    }
    void u64(uint64_t value) {
        for (int i = 0; i < 8; ++i) u8(static_cast<uint8_t>(value >> (8 * i)));
    }
    // The count is in UTF-16 units, not bytes, and takes eight bytes itself. u"C" becomes 01,
    // seven zero bytes, then 43 00: ten bytes in all.
    void text(std::u16string_view value) {
        u64(value.size());
        for (char16_t unit : value) {
            u8(static_cast<uint8_t>(unit));
            u8(static_cast<uint8_t>(unit >> 8));
        }
    }
    // Writes everything ahead of the record count. In flags, 1 means folders are included, 2 all
    // drives and 4 live capable. The references and journal values are fixed, so an index compared
    // with these bytes must carry the same ones.
    void header(uint32_t flags, std::u16string_view letter, uint32_t version = 4) {
        data += "KSTN";
        u32(version);
        u32(flags);
        text(letter);
        u64(0x1122334455667788ULL);  // rootReference
        text(u"C:\\");
        u64(0xAABBCCDDEEFF0011ULL);  // journalId
        // The cast keeps the two's complement bits, so the file holds FB followed by seven FF
        // bytes and reads back as -5.
        u64(static_cast<uint64_t>(-5));  // nextUsn
    }
};

// A missing file reads as an empty string, which EachRequestRejectsTheFilesOfTheOthers relies on.
// Binary mode keeps Windows from translating line ends, which would spoil byte comparisons.
std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file and creates the folder first, since several tests place a file before
// anything has been saved.
void writeBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Picks values that a careless format would lose: a size of 1 << 40 that needs more than 32 bits,
// a time of -1, a character that takes two UTF-16 units, empty texts, and a directories entry that
// is not a directory.
FileIndex sampleIndex() {
    FileIndex index;
    index.driveLetter = u"C";
    index.includeDirectories = true;
    index.rootReference = 0x0005000000000005ULL;
    index.rootPath = u"C:\\";
    index.journalId = 0x01D9ABCDEF012345ULL;
    index.nextUsn = 987654321;
    index.liveCapable = true;
    FileRecord folder{42, 5, u"C:\\Users", u"", true, 5, 0, 1, 2, 3};
    FileRecord file{43, 42, u"C:\\Users\\caf\u00E9 \U0001F600.Tar", u"tar", false, 2, 1ULL << 40, -1, 0, 1700000000};
    FileRecord empty{44, 42, u"", u"", false, 200, 0, 0, 0, 0};  // a category byte is kept as it is
    index.records = {folder, file, empty};
    index.directories[42] = {5, u"Users", true};
    index.directories[43] = {42, u"caf\u00E9 \U0001F600.Tar", false};
    return index;
}

// Compares by position, so order counts. The size assertion returns from this helper alone, which
// keeps the loop from running past the shorter list, but the calling test goes on.
void expectSameRecords(const FileIndex& a, const FileIndex& b) {
    ASSERT_EQ(a.records.size(), b.records.size());
    for (size_t i = 0; i < a.records.size(); ++i) {
        const FileRecord& x = a.records[i];
        const FileRecord& y = b.records[i];
        EXPECT_EQ(x.fileReference, y.fileReference) << i;
        EXPECT_EQ(x.parentReference, y.parentReference) << i;
        EXPECT_EQ(x.path, y.path) << i;
        EXPECT_EQ(x.extension, y.extension) << i;
        EXPECT_EQ(x.isDirectory, y.isDirectory) << i;
        EXPECT_EQ(x.category, y.category) << i;
        EXPECT_EQ(x.size, y.size) << i;
        EXPECT_EQ(x.createdUnix, y.createdUnix) << i;
        EXPECT_EQ(x.modifiedUnix, y.modifiedUnix) << i;
        EXPECT_EQ(x.changedUnix, y.changedUnix) << i;
    }
}

TEST(IndexCache, SaveThenLoadGivesBackEveryField) {
    ScopedCacheFolder cache;
    const FileIndex saved = sampleIndex();
    ASSERT_TRUE(saveIndexCache(saved));
    EXPECT_TRUE(fs::exists(cacheFilePath(u'C', true, false)));

    const std::optional<FileIndex> loaded = loadIndexCache(u'C', true, false);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->driveLetter, u"C");
    EXPECT_EQ(loaded->rootReference, saved.rootReference);
    EXPECT_EQ(loaded->rootPath, saved.rootPath);
    EXPECT_EQ(loaded->journalId, saved.journalId);
    EXPECT_EQ(loaded->nextUsn, saved.nextUsn);
    EXPECT_TRUE(loaded->liveCapable);
    EXPECT_TRUE(loaded->includeDirectories);
    EXPECT_FALSE(loaded->allDrives);
    expectSameRecords(*loaded, saved);
    // With the sizes equal, finding every saved reference also rules out extra entries. at()
    // throws on a missing one, which fails the test.
    ASSERT_EQ(loaded->directories.size(), 2u);
    for (const auto& [reference, entry] : saved.directories) {
        const DirectoryEntry& back = loaded->directories.at(reference);
        EXPECT_EQ(back.parentReference, entry.parentReference);
        EXPECT_EQ(back.name, entry.name);
        EXPECT_EQ(back.isDirectory, entry.isDirectory);
    }
}

TEST(IndexCache, WritesAndReadsTheFormatByteForByte) {
    ScopedCacheFolder cache;
    Bytes expected;
    expected.header(1 | 4, u"C");
    expected.u64(1);  // recordCount
    expected.u64(7);
    expected.u64(6);
    expected.text(u"C:\\a.TXT");
    expected.text(u"txt");
    expected.u8(0);
    expected.u8(6);
    expected.u64(1234);
    expected.u64(static_cast<uint64_t>(-2));
    expected.u64(100);
    expected.u64(200);
    expected.u64(1);  // directoryCount
    expected.u64(6);
    expected.u64(5);
    expected.text(u"dir");
    expected.u8(1);

    FileIndex index;
    index.driveLetter = u"C";
    index.includeDirectories = true;
    index.liveCapable = true;
    index.rootReference = 0x1122334455667788ULL;
    index.rootPath = u"C:\\";
    index.journalId = 0xAABBCCDDEEFF0011ULL;
    index.nextUsn = -5;
    index.records = {FileRecord{7, 6, u"C:\\a.TXT", u"txt", false, 6, 1234, -2, 100, 200}};
    index.directories[6] = {5, u"dir", true};
    ASSERT_TRUE(saveIndexCache(index));
    const fs::path file = cacheFilePath(u'C', true, false);
    EXPECT_EQ(readBytes(file), expected.data);

    // A hand-made file loads, with a non-zero isDirectory byte read as true.
    expected.data.back() = 7;
    writeBytes(file, expected.data);
    const std::optional<FileIndex> loaded = loadIndexCache(u'C', true, false);
    ASSERT_TRUE(loaded.has_value());
    expectSameRecords(*loaded, index);
    EXPECT_EQ(loaded->nextUsn, -5);
    EXPECT_TRUE(loaded->directories.at(6).isDirectory);
}

TEST(IndexCache, EveryCutFailsAndTrailingBytesAreIgnored) {
    ScopedCacheFolder cache;
    ASSERT_TRUE(saveIndexCache(sampleIndex()));
    const fs::path file = cacheFilePath(u'C', true, false);
    const std::string whole = readBytes(file);
    // Both counts and every text length come before what they announce, so a cut anywhere leaves
    // something promised missing. Length 0 is the empty file.
    for (size_t length = 0; length < whole.size(); ++length) {
        const std::string cut = whole.substr(0, length);
        writeBytes(file, cut);
        EXPECT_FALSE(loadIndexCache(u'C', true, false).has_value()) << "cut at " << length;
        EXPECT_EQ(readBytes(file), cut) << "a failed load changed the file";
    }
    writeBytes(file, whole + "\x01");
    EXPECT_TRUE(loadIndexCache(u'C', true, false).has_value());
}

TEST(IndexCache, ChangedBytesNeverCrashAndHeaderChangesFail) {
    ScopedCacheFolder cache;
    ASSERT_TRUE(saveIndexCache(sampleIndex()));
    const fs::path file = cacheFilePath(u'C', true, false);
    const std::string whole = readBytes(file);
    // magic, version, flags byte 0 (bits 0 and 1 tested), letter count, letter.
    const size_t letterEnd = 4 + 4 + 4 + 8 + 2;
    for (size_t at = 0; at < whole.size(); ++at) {
        std::string changed = whole;
        // Flipping all eight bits guarantees a different byte. In the low flags byte, 5 becomes
        // FA, which clears the folders bit and sets the all-drives bit.
        changed[at] = static_cast<char>(changed[at] ^ 0xFF);
        writeBytes(file, changed);
        const bool loaded = loadIndexCache(u'C', true, false).has_value();
        const bool ignoredFlagByte = at >= 9 && at < 12;  // flag bits above 2 are not looked at
        // Bytes 0 to 8 and 12 to 21 must be rejected. From byte 22 on, a changed value may still
        // load as different data, so there the test asks for no particular result.
        if (at < letterEnd && !ignoredFlagByte) {
            EXPECT_FALSE(loaded) << "byte " << at;
        }
        EXPECT_EQ(readBytes(file), changed);
    }
}

TEST(IndexCache, TextAndEntryCountsAreLimited) {
    ScopedCacheFolder cache;
    const fs::path file = cacheFilePath(u'C', false, false);
    const struct {
        const char* name;
        uint64_t rootPathUnits;
        uint64_t recordCount;
        uint64_t directoryCount;
        bool loads;
    } cases[] = {
        {"longest text", 4194304, 0, 0, true},
        {"text one unit over", 4194305, 0, 0, false},
        {"record count over", 0, 20000001, 0, false},
        {"record count at limit, records missing", 0, 20000000, 0, false},
        {"directory count over", 0, 0, 20000001, false},
        {"directory count at limit, entries missing", 0, 0, 20000000, false},
    };
    for (const auto& c : cases) {
        Bytes bytes;
        bytes.data += "KSTN";
        bytes.u32(4);
        bytes.u32(0);
        bytes.text(u"C");
        bytes.u64(0);
        // The count is written by hand instead of through text(), so that it can exceed the limit
        // without its units following.
        bytes.u64(c.rootPathUnits);
        // The units themselves, when the count is within the limit.
        if (c.rootPathUnits <= 4194304) bytes.data.append(c.rootPathUnits * 2, 'a');
        bytes.u64(0);
        bytes.u64(0);
        // No records or directories follow, so a count of 20000000, though allowed, must fail when
        // the data runs out; 20000001 is over the limit.
        bytes.u64(c.recordCount);
        bytes.u64(c.directoryCount);
        writeBytes(file, bytes.data);
        const std::optional<FileIndex> loaded = loadIndexCache(u'C', false, false);
        EXPECT_EQ(loaded.has_value(), c.loads) << c.name;
        if (loaded) {
            EXPECT_EQ(loaded->rootPath.size(), c.rootPathUnits) << c.name;
        }
    }
}

TEST(IndexCache, HeaderMustMatchTheFormatAndTheRequest) {
    ScopedCacheFolder cache;
    const fs::path file = cacheFilePath(u'C', false, false);
    const struct {
        const char* name;
        const char* magic;
        uint32_t version;
        uint32_t flags;
        std::u16string letter;
        bool loads;
    } cases[] = {
        {"as written", "KSTN", 4, 0, u"C", true},
        {"lower-case letter", "KSTN", 4, 0, u"c", true},
        {"other flag bits and live", "KSTN", 4, 4 | 8 | 0x80000000u, u"C", true},
        {"version 3", "KSTN", 3, 0, u"C", false},
        {"version 5", "KSTN", 5, 0, u"C", false},
        {"other magic", "KSTM", 4, 0, u"C", false},
        {"other letter", "KSTN", 4, 0, u"D", false},
        {"letter and more", "KSTN", 4, 0, u"C:", false},
        {"no letter", "KSTN", 4, 0, u"", false},
        {"with folders", "KSTN", 4, 1, u"C", false},
        {"all drives", "KSTN", 4, 2, u"C", false},
    };
    for (const auto& c : cases) {
        Bytes bytes;
        bytes.data += c.magic;
        bytes.u32(c.version);
        // Bits 0 and 1 must equal the request, here both clear, and bit 2 is taken as the live
        // flag. 4 | 8 | 0x80000000 therefore loads: the two higher bits are passed over.
        bytes.u32(c.flags);
        bytes.text(c.letter);
        // The rest is a valid empty index, so a refusal can come only from the header fields
        // above.
        bytes.u64(0);
        bytes.text(u"C:\\");
        bytes.u64(0);
        bytes.u64(0);
        bytes.u64(0);
        bytes.u64(0);
        writeBytes(file, bytes.data);
        const std::optional<FileIndex> loaded = loadIndexCache(u'C', false, false);
        EXPECT_EQ(loaded.has_value(), c.loads) << c.name;
        if (loaded) {
            EXPECT_EQ(loaded->liveCapable, (c.flags & 4) != 0) << c.name;
        }
    }
}

TEST(IndexCache, EachRequestRejectsTheFilesOfTheOthers) {
    ScopedCacheFolder cache;
    const struct {
        char16_t letter;
        bool includeDirectories;
        bool allDrives;
    } requests[] = {{u'C', true, false}, {u'D', true, false}, {u'C', false, false}, {u'C', true, true}};
    for (const auto& written : requests) {
        FileIndex index = sampleIndex();
        index.driveLetter = std::u16string(1, written.letter);
        index.includeDirectories = written.includeDirectories;
        index.allDrives = written.allDrives;
        ASSERT_TRUE(saveIndexCache(index));
        const std::string bytes =
            readBytes(cacheFilePath(written.letter, written.includeDirectories, written.allDrives));
        for (const auto& requested : requests) {
            // The written file placed under the requested name: only its own request takes it.
            const fs::path target = cacheFilePath(requested.letter, requested.includeDirectories, requested.allDrives);
            // Empty when no save has used this name yet; writing it back then leaves an empty
            // file, which a later save replaces.
            const std::string kept = readBytes(target);
            writeBytes(target, bytes);
            // Both loops walk the same array by reference, so equal addresses mean the same
            // request. Of the 16 pairs, 4 must load.
            const bool same = &written == &requested;
            EXPECT_EQ(loadIndexCache(requested.letter, requested.includeDirectories, requested.allDrives).has_value(),
                      same);
            writeBytes(target, kept);
        }
    }
}

TEST(IndexCache, RepeatedDirectoryReferenceKeepsTheFirstEntry) {
    ScopedCacheFolder cache;
    Bytes bytes;
    bytes.header(1, u"C");
    bytes.u64(0);
    // Two entries are announced and both carry reference 9, so the loader has to read past the
    // second one without failing or overwriting the first.
    bytes.u64(2);
    for (const char16_t* name : {u"first", u"second"}) {
        bytes.u64(9);
        bytes.u64(5);
        bytes.text(name);
        bytes.u8(1);
    }
    writeBytes(cacheFilePath(u'C', true, false), bytes.data);
    const std::optional<FileIndex> loaded = loadIndexCache(u'C', true, false);
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->directories.size(), 1u);
    EXPECT_EQ(loaded->directories.at(9).name, u"first");
}

TEST(IndexCache, MissingFileOrUnwritableFolderFailsQuietly) {
    ScopedCacheFolder cache;
    EXPECT_FALSE(loadIndexCache(u'C', true, false).has_value());
    // The cache folder's place is taken by a file.
    writeBytes(cache.tree.nativePath() / "Kestrion", "not a folder");
    // The save cannot make its folder where a file has the name, and has to say so through its
    // result instead of throwing.
    EXPECT_FALSE(saveIndexCache(sampleIndex()));
}

// Generated records and the odd paths a store must give back exactly: no
// folder, an empty first folder, empty parts, a trailing backslash.
FileIndex driveIndex(char16_t letter, uint64_t seed) {
    FileIndex index;
    index.driveLetter = std::u16string(1, letter);
    index.includeDirectories = true;
    index.rootReference = 5;
    index.rootPath = std::u16string{letter, u':', u'\\'};
    // The seed gives each drive its own journal position, so a mix-up between drives would show in
    // the comparisons.
    index.journalId = 0x01D9000000000000ULL + seed;
    index.nextUsn = 1000 + static_cast<int64_t>(seed);
    index.liveCapable = true;
    index.records = syntheticRecords(3000, seed, letter);
    const std::u16string root = index.rootPath;
    for (const std::u16string& path : {root + u"trail\\", root + u"a\\\\b.txt", root + u"caf\u00E9\\\U0001F600.Tar"}) {
        index.records.push_back(FileRecord{9000 + index.records.size(), 5, path, u"tar", false, 2, 7, 1, 2, 3});
    }
    // Every drive made here uses reference 100 for its folder, so two of them combined collide
    // unless the references are tagged.
    index.directories[100] = {5, u"Users", true};
    return index;
}

TEST(IndexCache, SavingTheStoreWritesTheBytesOfSavingItsRecords) {
    ScopedCacheFolder cache;
    FileIndex index = driveIndex(u'C', 1);
    for (const char16_t* path : {u"", u"noFolder", u"\\emptyFirst", u"\\\\"}) {
        index.records.push_back(FileRecord{1, 2, path, u"", true, 5, 0, 0, 0, 0});
    }
    ASSERT_TRUE(saveIndexCache(index));
    const fs::path file = cacheFilePath(u'C', true, false);
    const std::string fromRecords = readBytes(file);
    // Without the removal, a save that wrote nothing would leave the old file to pass the
    // comparison.
    fs::remove(file);

    // The copy is moved into the store, and index is still needed for the comparison further down.
    FileIndex built = index;
    const InstalledIndex store = storeOf(std::move(built));
    ASSERT_TRUE(saveIndexCache(snapshotForCache(store, index.journalId, index.nextUsn, true, true, false, u"C")));
    // A plain == inside EXPECT_TRUE avoids printing two large files on a mismatch, as EXPECT_EQ
    // would.
    EXPECT_TRUE(readBytes(file) == fromRecords);

    // Loaded as a store and saved again: the same records, the same file.
    const std::optional<CachedIndex> loaded = loadCachedStore(u'C', true, false);
    ASSERT_TRUE(loaded.has_value());
    expectSameRecords(fileIndexOf(*loaded), index);
    fs::remove(file);
    ASSERT_TRUE(saveIndexCache(*loaded));
    EXPECT_TRUE(readBytes(file) == fromRecords);
}

TEST(DriveCaches, SplitIntoTheDrivesOwnFilesAndComposedBackInOrder) {
    ScopedCacheFolder cache;
    const FileIndex c = driveIndex(u'C', 1);
    const FileIndex d = driveIndex(u'D', 2);
    ASSERT_TRUE(saveIndexCache(c));
    ASSERT_TRUE(saveIndexCache(d));
    const std::string cFile = readBytes(cacheFilePath(u'C', true, false));
    const std::string dFile = readBytes(cacheFilePath(u'D', true, false));

    FileIndex all;
    all.includeDirectories = true;
    all.allDrives = true;
    // Copies go in, because c and d are needed untouched for the drive list and the checks at the
    // end.
    appendTaggedDrive(all, FileIndex(c), u'C');
    appendTaggedDrive(all, FileIndex(d), u'D');
    FileIndex expected = all;
    const std::vector<IndexedDrive> drives{indexedDriveOf(u'C', c), indexedDriveOf(u'D', d)};
    const InstalledIndex store = storeOf(std::move(all));
    // The snapshot is given journal values of 0 and no live flag, while the drive list carries
    // each drive's own, which its file must contain. The fallback file, checked below, keeps the
    // zeros.
    ASSERT_TRUE(saveDriveCaches(snapshotForCache(store, 0, 0, false, true, true, u"C"), drives));
    EXPECT_TRUE(readBytes(cacheFilePath(u'C', true, false)) == cFile);
    EXPECT_TRUE(readBytes(cacheFilePath(u'D', true, false)) == dFile);

    // The all-drives fallback: the tagged records alone.
    const std::optional<FileIndex> fallback = loadIndexCache(u'C', true, true);
    ASSERT_TRUE(fallback.has_value());
    expectSameRecords(*fallback, expected);
    EXPECT_TRUE(fallback->directories.empty());
    EXPECT_EQ(fallback->rootPath, u"");
    EXPECT_EQ(fallback->journalId, 0u);
    EXPECT_FALSE(fallback->liveCapable);

    std::vector<IndexedDrive> loadedDrives;
    const auto always = [](const IndexedDrive&) { return true; };
    const std::optional<CachedIndex> composed = loadDriveCaches({u'C', u'D'}, true, always, loadedDrives);
    ASSERT_TRUE(composed.has_value());
    const FileIndex back = fileIndexOf(*composed);
    expectSameRecords(back, expected);
    EXPECT_EQ(back.directories.size(), 2u);
    EXPECT_EQ(back.directories.count(tagReference(u'D', 100)), 1u);
    ASSERT_EQ(loadedDrives.size(), 2u);
    EXPECT_EQ(loadedDrives[1].journalId, d.journalId);
    EXPECT_EQ(loadedDrives[1].nextUsn, d.nextUsn);
    // C's records fill positions 0 to size - 1, so D's first record follows at exactly
    // c.records.size().
    EXPECT_EQ(positionOf(composed->store, tagReference(u'D', d.records[0].fileReference)), c.records.size());

    // One refused drive fails the whole load; no partial index of C alone comes back.
    const auto notD = [](const IndexedDrive& drive) { return drive.letter != u'D'; };
    EXPECT_FALSE(loadDriveCaches({u'C', u'D'}, true, notD, loadedDrives).has_value());
}

}  // namespace
