// Indexing real NTFS images (mkntfs, filled through the ntfs-3g driver) from
// their MFT: every record the indexer makes equals what the driver lists for
// the same file.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "base/utf_text.h"
#include "engine/indexing/mft_indexer.h"
#include "tests/support/posix/ntfs_test_volume.h"

namespace fs = std::filesystem;

namespace {

// Creates missing parent folders and writes the given number of bytes in chunks of at most 4096.
// With std::ios::app the size is what gets added, not the final length, and a size of 0 still
// creates an empty file.
void writeBytes(const fs::path& path, size_t size, std::ios::openmode mode = std::ios::trunc) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | mode);
    const std::string chunk(4096, 'k');
    // For 12345 bytes this writes three full chunks (12288) and then 57. The subtraction cannot
    // wrap, since the loop body runs only while done is below size.
    for (size_t done = 0; done < size; done += chunk.size()) out.write(chunk.data(), std::min(chunk.size(), size - done));
}

// Going through u8string makes the bytes count as UTF-8 whatever the narrow encoding is.
fs::path utf8Path(const fs::path& base, const std::string& relative) {
    return base / fs::path(std::u8string(relative.begin(), relative.end()));
}

// What the NTFS tools make awkward and the reader must still get right.
void fillVolume(const fs::path& root) {
    fs::create_directories(root / "docs/reports/2024");
    fs::create_directories(root / "photos.2020");
    writeBytes(root / "docs/reports/2024/q1.pdf", 12345);
    // 244 characters with the extension, close to the NTFS limit of 255 for one name.
    writeBytes(root / ("docs/" + std::string(240, 'l') + ".txt"), 10);
    fs::create_directories(utf8Path(root, "Ünïcødé 日本語"));
    writeBytes(utf8Path(root, "Ünïcødé 日本語/résumé — 履歴書 😀.txt"), 77);
    // Either side of the largest stream that still fits in its record.
    for (const size_t size : {0, 1, 300, 500, 600, 700, 800, 900, 1000, 1024, 4095, 4096, 4097, 70000}) {
        writeBytes(root / ("sizes/size-" + std::to_string(size) + ".bin"), size);
    }
    // a.bin grows after b.bin took the clusters behind it.
    writeBytes(root / "frag/a.bin", 20000);
    writeBytes(root / "frag/b.bin", 20000);
    // Appending brings a.bin to 80000 bytes.
    writeBytes(root / "frag/a.bin", 60000, std::ios::app);
    writeBytes(root / "docs/original.txt", 42);
    fs::create_directories(root / "links");
    // With the next link the file has three names under one record number, and the test expects
    // one index record for each name.
    fs::create_hard_link(root / "docs/original.txt", root / "links/hard.txt");
    fs::create_hard_link(root / "docs/original.txt", root / "docs/reports/hard again.txt");
    // Enough names and streams that the records overflow into extension records.
    writeBytes(root / "links/many.txt", 9);
    for (int i = 0; i < 40; ++i) {
        // Together with many.txt itself this gives one file 41 names, most of them over 100
        // characters long.
        fs::create_hard_link(root / "links/many.txt", root / ("links/" + std::string(100, 'm') + std::to_string(i)));
    }
    writeBytes(root / "streams/many.bin", 5000);
    const std::string value(150, 'v');
    for (int i = 0; i < 80; ++i) {
        const std::string name = "user.stream" + std::to_string(i);
        // The driver stores these user attributes as named streams. Their 12000 bytes must not be
        // added to the size of many.bin, which stays that of its unnamed stream, 5000.
        ASSERT_EQ(setxattr((root / "streams/many.bin").c_str(), name.c_str(), value.data(), value.size(), 0), 0);
    }
    writeBytes(root / "gone.txt", 5);
    fs::create_directories(root / "gone-folder/inner");
    // Removed only after they were written, because NTFS marks a freed record as unused without
    // wiping it. The indexer must not bring such old names back.
    fs::remove(root / "gone.txt");
    fs::remove_all(root / "gone-folder");
    // Small files between big ones: the MFT grows in pieces wherever room is left.
    writeBytes(root / "fill/big1", 3 << 20);
    for (int i = 0; i < 250; ++i) writeBytes(root / ("fill/a" + std::to_string(i)), 3);
    writeBytes(root / "fill/big2", 2 << 20);
    for (int i = 0; i < 250; ++i) writeBytes(root / ("fill/b" + std::to_string(i)), 3);
}

// ntfsinfo's count of the pieces of $MFT's data.
int mftFragments(const fs::path& image) {
    // Record 0 of an NTFS volume is $MFT itself. The quotes keep a path with spaces in one
    // argument.
    const std::string command = "ntfsinfo -v -i 0 '" + image.string() + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char line[512];
    // Stays -1 when the tool cannot run or prints no matching line, which then fails the caller's
    // check for more than one piece.
    int fragments = -1;
    while (fgets(line, sizeof line, pipe) != nullptr) {
        int runs = 0;
        int pieces = 0;
        // More than one attribute of the record can print such a line, so the largest count is
        // kept.
        if (std::sscanf(line, "Total runs: %d (fragments: %d)", &runs, &pieces) == 2) fragments = std::max(fragments, pieces);
    }
    pclose(pipe);
    return fragments;
}

// Turns an engine path into the form the driver's list uses: N:\frag\a.bin becomes frag/a.bin. The
// path must have at least the three characters of the drive root, or substr throws.
std::string relativeOf(const std::u16string& path) {
    std::string relative = wideToUtf8(path.substr(3));
    for (char& c : relative) {
        if (c == '\\') c = '/';
    }
    return relative;
}

TEST(NtfsImage, RecordsEqualWhatTheDriverLists) {
    if (const std::string why = NtfsTestVolume::unavailableReason(); !why.empty()) GTEST_SKIP() << why;
    NtfsTestVolume volume(10, 1024);
    fillVolume(volume.mountPoint());
    const std::vector<NtfsTestVolume::Listed> listed = volume.listThroughDriver();
    EXPECT_GT(mftFragments(volume.image()), 1) << "the image should hold a fragmented $MFT";

    std::map<uint64_t, std::vector<NtfsTestVolume::Listed>> byFile;
    // The low 48 bits of a file reference are the record number and the high 16 a sequence number,
    // so both sides are masked before they are compared. Each number maps to a list because hard
    // links share it.
    for (const NtfsTestVolume::Listed& entry : listed) byFile[entry.mftNumber & 0xFFFFFFFFFFFFULL].push_back(entry);

    ScopedNtfsDrive drive(u'N', volume.image());
    FileIndex index;
    bool cancelled = false;
    std::string error;
    // Folders are included here, as the driver's list has them too.
    ASSERT_TRUE(indexVolumeMft(u'N', index, true, WorkTicket{}, cancelled, error)) << error;
    // An index made from an image is not marked as able to follow live changes.
    EXPECT_FALSE(index.liveCapable);
    EXPECT_EQ(index.rootPath, u"N:\\");

    // Every name the driver lists is a record of its own, hard links included.
    std::set<std::pair<uint64_t, std::string>> seen;
    for (const FileRecord& record : index.records) {
        const uint64_t number = record.fileReference & 0xFFFFFFFFFFFFULL;
        const std::string path = relativeOf(record.path);
        SCOPED_TRACE(path);
        ASSERT_EQ(record.path.rfind(u"N:\\", 0), 0u);
        // The key pairs number and path: hard links repeat the number, but the same pair twice
        // means a name was indexed twice.
        EXPECT_TRUE(seen.insert({number, path}).second) << "one record per name";
        const auto found = byFile.find(number);
        ASSERT_NE(found, byFile.end()) << "not listed by the driver";
        const NtfsTestVolume::Listed* match = nullptr;
        // The number alone may stand for several names, so the entry with this record's own path
        // is looked up.
        for (const NtfsTestVolume::Listed& link : found->second) {
            if (link.path == path) match = &link;
        }
        ASSERT_NE(match, nullptr) << "listed as " << found->second.front().path;
        EXPECT_EQ(record.isDirectory, match->isDirectory);
        EXPECT_EQ(record.size, match->size);
        EXPECT_EQ(record.createdUnix, match->createdUnix);
        EXPECT_EQ(record.modifiedUnix, match->modifiedUnix);
        // The listing is not consulted for a change time; the indexer is expected to give both
        // fields the same value.
        EXPECT_EQ(record.changedUnix, record.modifiedUnix);
    }
    EXPECT_EQ(seen.size(), listed.size());
    // The loop above finds records the driver does not list; this one finds listed files without a
    // record and names them, which the count alone would not do.
    for (const NtfsTestVolume::Listed& entry : listed) {
        EXPECT_TRUE(seen.count({entry.mftNumber & 0xFFFFFFFFFFFFULL, entry.path})) << "no record for " << entry.path;
    }
    // Guards against an empty agreement: both sides would also match if the awkward files had
    // never reached the volume.
    for (const char* expected : {"links/hard.txt", "streams/many.bin", "frag/a.bin", "sizes/size-700.bin"}) {
        EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&](const auto& e) { return e.path == expected; }))
            << expected;
    }
    for (const FileRecord& record : index.records) EXPECT_EQ(relativeOf(record.path).find("gone"), std::string::npos);
}

TEST(NtfsImage, FilesOnlyWithoutFolders) {
    if (const std::string why = NtfsTestVolume::unavailableReason(); !why.empty()) GTEST_SKIP() << why;
    NtfsTestVolume volume(4, 4096);
    writeBytes(volume.mountPoint() / "a/b/c.txt", 3);
    // Unmounting makes the driver write out what it still holds, so the image is complete when it
    // is read directly.
    volume.unmount();
    ScopedNtfsDrive drive(u'N', volume.image());
    FileIndex index;
    bool cancelled = false;
    std::string error;
    ASSERT_TRUE(indexVolumeMft(u'N', index, false, WorkTicket{}, cancelled, error)) << error;
    // Folders a and b get no records of their own, yet they must still be read to build the path
    // of c.txt.
    ASSERT_EQ(index.records.size(), 1u);
    EXPECT_EQ(index.records[0].path, u"N:\\a\\b\\c.txt");
    EXPECT_EQ(index.records[0].size, 3u);
}

}  // namespace
