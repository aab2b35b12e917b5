// A host indexes a folder of its own through the exports alone: start, poll
// until ready, search, read the JSON back, unload.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/host/engine_api.h"
#include "tests/host/host_drive.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own temp root with two parts: tree, which is mapped to a drive and indexed,
// and cache, which lies outside the tree so that the engine's own files do not show up in the
// index.
class IndexingHost : public ::testing::Test {
protected:
    EngineApi engine;
    std::string drive;
    // The clock ticks in the name keep the folder of one run apart from those left by another.
    fs::path root = fs::temp_directory_path() /
                    ("kestrion-host-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(loadEngine(engine, error)) << error;
        fs::create_directories(root / "tree" / "docs");
        fs::create_directories(root / "cache");
        // The text is exactly 12 bytes long, the size the searches below look for in the JSON.
        std::ofstream(root / "tree" / "docs" / "kestrionprobe report.txt") << "twelve bytes";
        std::ofstream(root / "tree" / "notes.md") << "n";
        useCacheBase(root / "cache");
        drive = std::string(1, driveForFolder(root / "tree")) + ":";
        // driveForFolder reports failure as '?', which the line above turns into "?:".
        ASSERT_NE(drive, "?:");
    }

    // The index is unloaded while its drive and folder still exist, and the folder goes last. The
    // error_code overload keeps a failed removal from throwing.
    void TearDown() override {
        engine.unloadIndex();
        releaseDrive();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // However long a loaded machine takes: the test's own timeout ends a hang.
    bool waitUntilReady() {
        // Readiness is checked before the error text. A state with no indexing, no ready index and
        // no error is polled again, so a caller must have started a build first or the loop does
        // not end.
        for (;;) {
            if (!engine.isIndexing() && engine.isIndexReady()) return true;
            if (!engine.isIndexing() && std::strlen(engine.lastError()) != 0) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
};

TEST_F(IndexingHost, IndexesAFolderPollsUntilReadyAndSearches) {
    ASSERT_TRUE(engine.startIndexing(drive.c_str(), false, false)) << engine.lastError();
    ASSERT_TRUE(waitUntilReady()) << engine.lastError();
    const int64_t count = engine.indexedFileCount();
    // The tree holds two files, and the bound leaves room for further entries. The exact count is
    // kept to compare with the cached index.
    EXPECT_GE(count, 2);
    EXPECT_STREQ(engine.lastError(), "");

    char* rows = engine.searchFilesJson("kestrionprobe", nullptr, 0, UINT64_MAX, INT64_MIN, INT64_MAX, 10, true, 0);
    ASSERT_NE(rows, nullptr) << engine.lastError();
    // The copy outlives freeString, so the checks below can still print the JSON.
    const std::string json = rows;
    engine.freeString(rows);
    EXPECT_EQ(json.front(), '[');
    EXPECT_NE(json.find("\"name\":\"kestrionprobe report.txt\""), std::string::npos) << json;
    // The four backslashes in the source are two in the JSON, which is the escaped form of the
    // single one in the path.
    EXPECT_NE(json.find("docs\\\\kestrionprobe report.txt\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"size\":12"), std::string::npos) << json;
    EXPECT_EQ(json.find("notes.md"), std::string::npos) << json;

    // The cache written by the build loads in a fresh start of the host.
    EXPECT_TRUE(engine.unloadIndex());
    EXPECT_FALSE(engine.isIndexReady());
    EXPECT_TRUE(engine.loadCachedIndex(drive.c_str(), false, false));
    EXPECT_EQ(engine.indexedFileCount(), count);
}

// Hosts in other languages pass TRUE as 0xFF or -1: any non-zero flag byte is
// true, and the cache's flags word keeps only its defined bits.
TEST_F(IndexingHost, FlagBytesOtherThanOneMeanTrue) {
    using StartOrLoad = bool (*)(const char*, uint8_t, uint8_t);
    // The flags are typed as uint8_t because a bool parameter would turn 0xFF into 1 before the
    // call, and the engine would not see the odd byte.
    const auto start = reinterpret_cast<StartOrLoad>(engineExport("zent_start_indexing"));
    const auto load = reinterpret_cast<StartOrLoad>(engineExport("zent_load_cached_index"));
    ASSERT_NE(start, nullptr);
    ASSERT_NE(load, nullptr);

    ASSERT_TRUE(start(drive.c_str(), 0xFF, 0)) << engine.lastError();
    ASSERT_TRUE(waitUntilReady()) << engine.lastError();
    const int64_t count = engine.indexedFileCount();
    // With directories included, the docs folder counts beside the two files, which makes at least
    // three.
    EXPECT_GE(count, 3);

    // For drive "K:" this is "index-K-with-dirs.bin".
    const std::string fileName = "index-" + drive.substr(0, 1) + "-with-dirs.bin";
    fs::path cacheFile;
    // The search is recursive, so the test does not depend on which subfolder of the cache base
    // the engine writes to.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / "cache")) {
        if (entry.path().filename() == fileName) cacheFile = entry.path();
    }
    ASSERT_FALSE(cacheFile.empty());
    unsigned char header[12] = {};
    std::ifstream(cacheFile, std::ios::binary).read(reinterpret_cast<char*>(header), sizeof header);
    // Puts the little-endian word at offset 8 together from its bytes: 05 00 00 00 gives 5, and
    // masking out bit 2 leaves 1. The last byte is cast first because shifting it as an int could
    // reach the sign bit.
    const uint32_t flags = header[8] | header[9] << 8 | header[10] << 16 | static_cast<uint32_t>(header[11]) << 24;
    EXPECT_EQ(flags & ~4u, 1u);  // includeDirectories; liveCapable (bit 2) depends on the volume

    EXPECT_TRUE(engine.unloadIndex());
    EXPECT_TRUE(load(drive.c_str(), 0xFF, 0)) << engine.lastError();
    EXPECT_EQ(engine.indexedFileCount(), count);
    EXPECT_TRUE(engine.unloadIndex());
    // 0x80 has its lowest bit clear and must still match the cache that was built with 0xFF.
    EXPECT_TRUE(load(drive.c_str(), 0x80, 0x00)) << engine.lastError();

    using Search = char* (*)(const char*, const char*, uint64_t, uint64_t, int64_t, int64_t, uint32_t, uint8_t,
                             uint32_t);
    const auto search = reinterpret_cast<Search>(engineExport("zent_search_files_json"));
    ASSERT_NE(search, nullptr);
    // 0xFE is another true value with a clear lowest bit, so a check of that bit alone would leave
    // the size out of the rows.
    char* rows = search("kestrionprobe", nullptr, 0, UINT64_MAX, INT64_MIN, INT64_MAX, 10, 0xFE, 0);
    ASSERT_NE(rows, nullptr);
    EXPECT_NE(std::string(rows).find("\"size\":12"), std::string::npos) << rows;  // details were filled
    engine.freeString(rows);
}

TEST_F(IndexingHost, DrivesJsonListsTheFoldersDrive) {
    char* drives = engine.listDrivesJson();
    ASSERT_NE(drives, nullptr);
    const std::string json = drives;
    engine.freeString(drives);
    const std::string letter(1, listedDriveOf(root / "tree"));
    // The text stops after the path without a closing brace, so further members may follow it in
    // the object.
    const std::string object = "{\"letter\":\"" + letter + "\",\"path\":\"" + letter + ":\\\\\"";
    EXPECT_NE(json.find(object), std::string::npos) << json;
}

}  // namespace
