// A drive letter mapped to an NTFS image (N=ntfs:/path): listed as NTFS,
// indexed from its MFT with sizes and times, searchable alone and in
// all-drives mode; reading, hashing and deleting its files are refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "include/kestrion.h"
#include "tests/support/indexing_session.h"
#include "tests/support/ntfs_image.h"
#include "tests/support/posix/ntfs_test_volume.h"
#include "tests/support/temp_tree.h"

namespace {

// Copies a string returned by the engine and hands the original back to zent_free_string, so a
// result can be used inside one expression. Null becomes "<null>", which keeps a refused call
// apart from an empty JSON list "[]".
std::string owned(char* text) {
    std::string copy = text != nullptr ? text : "<null>";
    zent_free_string(text);
    return copy;
}

// Gives each test a newly written image with three files in two folders, mapped to drive N.
class ImageDrive : public ::testing::Test {
protected:
    IndexingSession session;
    TempTree folder{u'W'};  // holds the image; W itself is walked in all-drives mode only if NTFS
    // Held by pointer because the drive can be mapped only after SetUp has written the image.
    std::unique_ptr<ScopedNtfsDrive> drive;
    // Compared as a whole, so delete, duplicate search and content search must all report exactly
    // this text.
    const std::string refusal = "Drive N is an NTFS image opened read-only; its files cannot be read or deleted.";

    void SetUp() override {
        NtfsImageBuilder image;
        const uint64_t docs = image.addFolder(image.root(), u"docs");
        // The last number is the modification time: the search below expects it back as
        // modifiedUnix 1650000100.
        image.addFile(docs, u"report.txt", 2000000, 1650000000, 1650000100);
        // The same size as report.txt, so sizes alone cannot tell the two apart and the duplicate
        // search needs their contents.
        image.addFile(docs, u"copy-of-report.txt", 2000000);
        image.addFile(image.root(), u"notes.txt", 10);
        const std::vector<unsigned char> bytes = image.image();
        // The stream is a temporary that closes at the end of this statement, so the whole image
        // is on file before the drive is mapped.
        std::ofstream(folder.nativePath("volume.img"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        drive = std::make_unique<ScopedNtfsDrive>(u'N', folder.nativePath("volume.img"));
    }

    // Ends the mapping while the session and the folder holding the image still exist.
    void TearDown() override { drive.reset(); }
};

TEST_F(ImageDrive, IsListedAsAnNtfsDriveThatOpens) {
    const std::string drives = owned(zent_list_drives_json());
    EXPECT_NE(drives.find(R"({"letter":"N","path":"N:\\","filesystem":"NTFS","driveType":"fixed","isNtfs":true,)"
                          R"("canOpenVolume":true})"),
              std::string::npos)
        << drives;
}

TEST_F(ImageDrive, IsIndexedFromItsMftAloneAndInAllDrivesMode) {
    // Both passes share one session, and the index of the first is still installed when the second
    // starts.
    for (const bool allDrives : {false, true}) {
        SCOPED_TRACE(allDrives ? "all drives" : "one drive");
        ASSERT_TRUE(zent_start_indexing("N", false, allDrives)) << zent_last_error();
        ASSERT_TRUE(indexingThreadsEnded());
        ASSERT_TRUE(zent_is_index_ready()) << zent_last_error();
        // The folder docs is not counted, since indexing was started with folders left out.
        EXPECT_EQ(zent_indexed_file_count(), 3);
        EXPECT_TRUE(isInstalled(u"N:\\docs\\report.txt"));
        // Sizes and times are in the records: no file is asked for them.
        const std::string rows = owned(zent_search_files_json("report", "", 1500000, UINT64_MAX, INT64_MIN, INT64_MAX,
                                                               10, true, 0));
        EXPECT_NE(rows.find(R"("path":"N:\\docs\\report.txt")"), std::string::npos) << rows;
        EXPECT_NE(rows.find(R"("size":2000000)"), std::string::npos) << rows;
        EXPECT_NE(rows.find(R"("modifiedUnix":1650000100)"), std::string::npos) << rows;
        // notes.txt is ruled out twice: its name lacks "report" and its 10 bytes are below the
        // minimum of 1500000.
        EXPECT_EQ(rows.find("notes.txt"), std::string::npos) << rows;
    }
}

TEST_F(ImageDrive, ReadingHashingAndDeletingItsFilesAreRefused) {
    ASSERT_TRUE(zent_start_indexing("N", false, false)) << zent_last_error();
    ASSERT_TRUE(indexingThreadsEnded());
    ASSERT_TRUE(zent_is_index_ready()) << zent_last_error();

    EXPECT_FALSE(zent_delete_path("N:\\docs\\report.txt", false));
    EXPECT_EQ(std::string(zent_last_error()), refusal);
    // A refused delete must leave the row in the index.
    EXPECT_TRUE(isInstalled(u"N:\\docs\\report.txt"));
    // A lower-case letter and the other value of the flag must not get round the refusal, and the
    // message still names the drive as N.
    EXPECT_FALSE(zent_delete_path("n:\\notes.txt", true));
    EXPECT_EQ(std::string(zent_last_error()), refusal);

    // The duplicate search returns null when refused, whereas the content search below returns an
    // empty list.
    EXPECT_EQ(owned(zent_find_duplicates_json(1, 10, 10)), "<null>");
    EXPECT_EQ(std::string(zent_last_error()), refusal);

    EXPECT_EQ(owned(zent_search_files_json("utf8content:kestrion", "", 0, UINT64_MAX, INT64_MIN, INT64_MAX, 10,
                                           false, 0)),
              "[]");
    // The list alone looks like a search without matches; only the error text shows that the
    // contents could not be read.
    EXPECT_EQ(std::string(zent_last_error()), refusal);
    // A name search reads no file and is answered as usual.
    EXPECT_NE(owned(zent_search_files_json("notes", "", 0, UINT64_MAX, INT64_MIN, INT64_MAX, 10, false, 0))
                  .find("notes.txt"),
              std::string::npos);
}

TEST_F(ImageDrive, AnImageThatIsNoNtfsVolumeFailsWithItsReason) {
    // Replaces the bytes under the mapping made in SetUp. Starting still succeeds, because the
    // image is found unusable only by the indexing thread, so the error is checked after that has
    // ended.
    std::ofstream(folder.nativePath("volume.img"), std::ios::binary | std::ios::trunc) << std::string(65536, 'x');
    ASSERT_TRUE(zent_start_indexing("N", false, false));
    ASSERT_TRUE(indexingThreadsEnded());
    EXPECT_FALSE(zent_is_index_ready());
    EXPECT_EQ(std::string(zent_last_error()),
              "Failed to read the master file table of the NTFS image. The volume has no NTFS boot sector.");
}

}  // namespace
