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

class IndexingHost : public ::testing::Test {
protected:
    EngineApi engine;
    std::string drive;
    fs::path root = fs::temp_directory_path() /
                    ("kestrion-host-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(loadEngine(engine, error)) << error;
        fs::create_directories(root / "tree" / "docs");
        fs::create_directories(root / "cache");
        std::ofstream(root / "tree" / "docs" / "kestrionprobe report.txt") << "twelve bytes";
        std::ofstream(root / "tree" / "notes.md") << "n";
        useCacheBase(root / "cache");
        drive = std::string(1, driveForFolder(root / "tree")) + ":";
    }

    void TearDown() override {
        engine.unloadIndex();
        releaseDrive();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    bool waitUntilReady() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!engine.isIndexing() && engine.isIndexReady()) return true;
            if (!engine.isIndexing() && std::strlen(engine.lastError()) != 0) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
};

TEST_F(IndexingHost, IndexesAFolderPollsUntilReadyAndSearches) {
    ASSERT_TRUE(engine.startIndexing(drive.c_str(), false, false)) << engine.lastError();
    ASSERT_TRUE(waitUntilReady()) << engine.lastError();
    const int64_t count = engine.indexedFileCount();
    EXPECT_GE(count, 2);
    EXPECT_STREQ(engine.lastError(), "");

    char* rows = engine.searchFilesJson("kestrionprobe", nullptr, 0, UINT64_MAX, INT64_MIN, INT64_MAX, 10, true, 0);
    ASSERT_NE(rows, nullptr) << engine.lastError();
    const std::string json = rows;
    engine.freeString(rows);
    EXPECT_EQ(json.front(), '[');
    EXPECT_NE(json.find("\"name\":\"kestrionprobe report.txt\""), std::string::npos) << json;
    EXPECT_NE(json.find("docs\\\\kestrionprobe report.txt\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"size\":12"), std::string::npos) << json;
    EXPECT_EQ(json.find("notes.md"), std::string::npos) << json;

    // The cache written by the build loads in a fresh start of the host.
    EXPECT_TRUE(engine.unloadIndex());
    EXPECT_FALSE(engine.isIndexReady());
    EXPECT_TRUE(engine.loadCachedIndex(drive.c_str(), false, false));
    EXPECT_EQ(engine.indexedFileCount(), count);
}

TEST_F(IndexingHost, DrivesJsonListsTheFoldersDrive) {
    char* drives = engine.listDrivesJson();
    ASSERT_NE(drives, nullptr);
    const std::string json = drives;
    engine.freeString(drives);
    const std::string object = "{\"letter\":\"" + drive.substr(0, 1) + "\",\"path\":\"" + drive + "\\\\\"";
    EXPECT_NE(json.find(object), std::string::npos) << json;
}

}  // namespace
