// The three exports as a host sees them: refusals, a cancel from another
// caller, a second scan while one runs, and the texts after each.
#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "engine/core/engine_state.h"
#include "engine/core/json_escape.h"
#include "engine/duplicates/file_hashes.h"
#include "engine/duplicates/find_duplicates.h"
#include "engine/duplicates/worker_pool.h"
#include "engine/index/file_time.h"
#include "include/kestrion.h"
#include "platform/files.h"
#include "tests/duplicates/scan_tree.h"

namespace {

// Copies the text before freeing it, so callers own an ordinary string. Null becomes "(null)",
// since building a std::string from a null pointer is undefined; a refused scan then shows up as a
// failed comparison.
std::string take(char* text) {
    std::string copy = text ? text : "(null)";
    zent_free_string(text);
    return copy;
}

std::string status() { return take(zent_duplicate_scan_status_json()); }

// Two files with the same 12 bytes form one group with totalBytes 24; the expected texts below
// count on exactly that.
void makePair(ScanTree& tree) {
    tree.file("a.bin", "twelve bytes");
    tree.file("b.bin", "twelve bytes");
    tree.install();
}

// A refusal sets the error text but leaves the scan status alone. Comparing with a status taken
// beforehand makes the check hold whatever an earlier test left there.
TEST(DuplicateExports, RefusedWhileTheIndexIsNotReady) {
    engineState().indexReady = false;
    const std::string before = status();
    EXPECT_EQ(zent_find_duplicates_json(0, 0, 0), nullptr);
    EXPECT_STREQ(zent_last_error(), "Index is not ready yet. Wait for indexing to finish.");
    EXPECT_EQ(status(), before);
    EXPECT_FALSE(zent_cancel_duplicate_scan());
}

TEST(DuplicateExports, ScanReturnsTheGroupsTextAndFinishedStatus) {
    ScanTree tree;
    makePair(tree);
    // The file system picks the times of the new files, so the expected JSON reads them back from
    // disk.
    FileAttributes a, b;
    ASSERT_TRUE(readFileAttributes(tree.path("a.bin"), a));
    ASSERT_TRUE(readFileAttributes(tree.path("b.bin"), b));
    const std::string content = "twelve bytes";
    // The group id is built from the size, the FNV-1a hash of the whole content and a final
    // number, here 0.
    const uint64_t hash = fnv1a(fnvOffsetBasis, reinterpret_cast<const unsigned char*>(content.data()), content.size());
    auto file = [&](const char* name, const FileAttributes& attributes) {
        std::string out = "{\"name\":\"" + std::string(name) + "\",\"path\":";
        std::string path;
        // appendJsonString writes the surrounding quotes too, which is why the path key above has
        // none. The name is spliced in unescaped, so this helper suits only names that need no
        // escaping.
        appendJsonString(path, tree.path(name));
        return out + path + ",\"size\":12,\"createdUnix\":" + std::to_string(unixFromFileTime(attributes.creationTime)) +
               ",\"modifiedUnix\":" + std::to_string(unixFromFileTime(attributes.lastWriteTime)) + "}";
    };
    EXPECT_EQ(take(zent_find_duplicates_json(1, 10, 10)),
              "[{\"groupId\":\"" + duplicateGroupId(12, hash, 0) + "\",\"size\":12,\"totalBytes\":24,\"fileCount\":2,"
              "\"files\":[" + file("a.bin", a) + "," + file("b.bin", b) + "]}]");
    // Two files end at a count of 6, while the cancelled scan in the next test stops with a total
    // of 2: the total grows as the scan goes on and is not the number of files.
    EXPECT_EQ(status(), "{\"running\":false,\"cancelRequested\":false,\"scannedFiles\":6,\"totalFiles\":6,"
                        "\"groupsFound\":1,\"progressPercent\":100.00}");
    EXPECT_FALSE(zent_cancel_duplicate_scan());
}

// What the hook below saw from inside a running scan.
struct Inside {
    bool cancelled = false;
    // Starts as a non-null marker, so the later check for nullptr fails if the hook never ran. It
    // is never a real text and must not be freed.
    char* secondScan = reinterpret_cast<char*>(1);
    std::string secondError;
    std::string status;
};
// The hooks capture nothing and report through this object; each test that uses it resets it
// before installing its hook.
Inside inside;

TEST(DuplicateExports, CancelFromAnotherCallerEndsTheScanWithNull) {
    ScanTree tree;
    makePair(tree);
    inside = {};
    // The hook runs in the middle of the scan and calls the exports from there, so cancel and
    // status must not wait for the scan to end. The cancel lands before the first worker thread
    // exists, which lets the test expect exactly 0 scanned files.
    setThreadStarterForTesting([](std::function<void()> body, size_t) {
        if (!inside.cancelled) {
            inside.cancelled = zent_cancel_duplicate_scan();
            inside.status = status();
        }
        return std::thread(std::move(body));
    });
    EXPECT_EQ(zent_find_duplicates_json(1, 10, 10), nullptr);
    setThreadStarterForTesting(nullptr);
    EXPECT_TRUE(inside.cancelled);
    // A cancel is only a request: the scan still counts as running until it returns, and then both
    // flags are false again.
    EXPECT_NE(inside.status.find("\"running\":true,\"cancelRequested\":true"), std::string::npos) << inside.status;
    EXPECT_STREQ(zent_last_error(), "Duplicate scan cancelled.");
    // No worker took an item after the cancel: only the record count is known.
    EXPECT_EQ(status(), "{\"running\":false,\"cancelRequested\":false,\"scannedFiles\":0,\"totalFiles\":2,"
                        "\"groupsFound\":0,\"progressPercent\":0.00}");
    // The next scan that succeeds clears the text; one the scan did not set stays.
    EXPECT_NE(take(zent_find_duplicates_json(1, 10, 10)).find("\"fileCount\":2"), std::string::npos);
    EXPECT_STREQ(zent_last_error(), "");
    setLastError("Live updates paused because USN monitoring failed.");
    EXPECT_NE(take(zent_find_duplicates_json(1, 10, 10)).find("\"fileCount\":2"), std::string::npos);
    EXPECT_STREQ(zent_last_error(), "Live updates paused because USN monitoring failed.");
    clearLastError();
}

TEST(DuplicateExports, SecondScanIsRefusedAtOnceAndTheFirstFinishes) {
    ScanTree tree;
    makePair(tree);
    inside = {};
    setThreadStarterForTesting([](std::function<void()> body, size_t) {
        // Only the first worker start tries a second scan; the refusal turns the marker into null,
        // so later starts skip this.
        if (inside.secondScan == reinterpret_cast<char*>(1)) {
            inside.secondScan = zent_find_duplicates_json(1, 10, 10);
            // Copied at once, because the first scan clears such a text when it succeeds.
            inside.secondError = zent_last_error();
        }
        return std::thread(std::move(body));
    });
    const std::string first = take(zent_find_duplicates_json(1, 10, 10));
    setThreadStarterForTesting(nullptr);
    EXPECT_EQ(inside.secondScan, nullptr);
    EXPECT_EQ(inside.secondError, "Duplicate scan is already running.");
    EXPECT_NE(first.find("\"fileCount\":2"), std::string::npos) << first;
}

TEST(DuplicateExports, WorkerThatCannotStartEndsTheScanWithAMessage) {
    ScanTree tree;
    makePair(tree);
    // Throws what std::thread itself throws when no thread can be created. The return type must be
    // spelled out: a body that only throws would be deduced as void.
    setThreadStarterForTesting([](std::function<void()>, size_t) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    EXPECT_EQ(zent_find_duplicates_json(1, 10, 10), nullptr);
    // The hook outlives the scan that used it; left in place, it would make the next scan fail
    // too.
    setThreadStarterForTesting(nullptr);
    EXPECT_STREQ(zent_last_error(), "Duplicate scan failed: a worker thread could not be started.");
    EXPECT_NE(status().find("\"running\":false,\"cancelRequested\":false"), std::string::npos);
    // Nothing is left behind: the next scan runs.
    EXPECT_NE(take(zent_find_duplicates_json(1, 10, 10)).find("\"fileCount\":2"), std::string::npos);
}

}  // namespace
