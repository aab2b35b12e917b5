// The engine under load from every side at once, bounded in time and count:
// eight threads search without pause while one changes the volume (live
// updates follow it), two start, load and unload the index and scan the MFT,
// one deletes files, and one runs duplicate scans and cancels some of them.
// Every answer must be whole; afterwards each of start, load and unload, as
// the last call, decides the flags and the index, and the live index equals
// one built from scratch for the final tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/utf_text.h"
#include "engine/core/engine_state.h"
#include "engine/core/index_views.h"
#include "engine/indexing/mft_indexer.h"
#include "include/kestrion.h"
#include "tests/stress/posix/volume_churn.h"
#include "tests/support/eventually.h"
#include "tests/support/indexing_session.h"
#include "tests/support/search_answer.h"
#include "tests/support/temp_tree.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Upper bounds; whichever is reached first ends a thread's work. Restarts
// stop at restartTime; changes go on after the last start until runTime, so
// the final index is kept current by live updates alone.
constexpr auto runTime = 10s;
constexpr auto restartTime = 6s;
constexpr int volumeChanges = 800;
constexpr int changesAfterLastStart = 60;
constexpr int indexingRequests = 25;  // per controller
constexpr int deletions = 200;
constexpr int duplicateScans = 40;
constexpr int searchers = 8;

const char* const queries[] = {
    "",          "txt",          "*.md",          "n1",       "regex:^n\\d+\\.txt$", "content:alpha",
    "d3 n",      "~nn2.txt",     "ext:md;txt",    "path:d1",  "regex:(",             "content:\"beta gamma\"",
    "NOTE*",     "\"n 1\"",      "*",             "!",        "regex:^.*$",          "n?.md",
};

struct Failures {
    std::mutex lock;
    std::vector<std::string> seen;
    void add(std::string what) {
        std::lock_guard guard(lock);
        if (seen.size() < 20) seen.push_back(std::move(what));
    }
};

void search(unsigned seed, const std::atomic<bool>& stop, Failures& failures, std::atomic<uint64_t>& answers) {
    std::mt19937 random(seed);
    while (!stop) {
        const char* query = queries[random() % std::size(queries)];
        char* text = zent_search_files_json(query, random() % 4 == 0 ? "txt" : nullptr, 0, UINT64_MAX, INT64_MIN,
                                            INT64_MAX, 1 + random() % 300, random() % 8 == 0, 0);
        if (text == nullptr) {
            failures.add(std::string("no answer to ") + query);
            continue;
        }
        if (!isWholeSearchAnswer(text)) failures.add(std::string("malformed answer to ") + query + ": " + text);
        zent_free_string(text);
        if (random() % 16 == 0) zent_cancel_search();
        ++answers;
    }
}

void scanDuplicates(const std::atomic<bool>& stop, Failures& failures) {
    std::mt19937 random(7);
    for (int scan = 0; scan < duplicateScans && !stop; ++scan) {
        std::thread canceller;
        if (scan % 2 == 1) {
            const auto delay = std::chrono::microseconds(random() % 20000);
            canceller = std::thread([delay] {
                std::this_thread::sleep_for(delay);
                zent_cancel_duplicate_scan();
            });
        }
        char* text = zent_find_duplicates_json(1, 50, 5);
        if (text != nullptr) {
            const std::string json = text;
            if (json.empty() || json.front() != '[' || json.back() != ']') failures.add("malformed groups: " + json);
            zent_free_string(text);
        }
        if (canceller.joinable()) canceller.join();
        char* status = zent_duplicate_scan_status_json();
        if (status == nullptr) failures.add("no duplicate status");
        zent_free_string(status);
    }
}

bool wholeArray(const char* text) {
    if (text == nullptr) return false;
    const std::string json = text;
    return !json.empty() && json.front() == '[' && json.back() == ']';
}

// Starts, loads, unloads, MFT scans and drive lists in random order.
void control(unsigned seed, const std::string& drive, Clock::time_point end, Failures& failures) {
    std::mt19937 random(seed);
    for (int request = 0; request < indexingRequests && Clock::now() < end; ++request) {
        switch (random() % 6) {
            case 0: zent_load_cached_index(drive.c_str(), true, false); break;
            case 1: zent_unload_index(); break;
            case 2: {
                char* scanned = scan_mft(drive.c_str());
                if (scanned != nullptr && !wholeArray(scanned)) failures.add("malformed MFT scan");
                zent_free_string(scanned);
                char* drives = zent_list_drives_json();
                if (!wholeArray(drives)) failures.add("no drive list");
                zent_free_string(drives);
                break;
            }
            default:
                if (!zent_start_indexing(drive.c_str(), true, false)) failures.add("start refused");
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 200));
    }
}

// Files outside the indexed volume, deleted through the engine while it works.
void deleteFiles(TempTree& doomed, const std::atomic<bool>& stop, Failures& failures) {
    for (int i = 0; i < deletions && !stop; ++i) {
        const std::string name = "doomed" + std::to_string(i) + ".txt";
        doomed.writeFile(name, "x");
        const std::string path = wideToUtf8(doomed.enginePath(name));
        if (!zent_delete_path(path.c_str(), false)) failures.add("delete failed: " + std::string(zent_last_error()));
        if (std::filesystem::exists(doomed.nativePath(name))) failures.add("deleted file still there");
        if (zent_delete_path(path.c_str(), false)) failures.add("a missing file was deleted");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool ready() { return !zent_is_indexing() && zent_is_index_ready(); }

using RecordKey = std::tuple<uint64_t, std::u16string, bool>;

std::vector<RecordKey> keysOf(const std::vector<FileRecord>& records) {
    std::vector<RecordKey> keys;
    keys.reserve(records.size());
    for (const FileRecord& record : records) keys.emplace_back(record.fileReference, record.path, record.isDirectory);
    std::sort(keys.begin(), keys.end());
    return keys;
}

std::vector<RecordKey> installedKeys() {
    IndexReadView index(engineState());
    return keysOf(installedRecords(*index));
}

TEST(Stress, SearchesLiveUpdatesRestartsDeletesAndDuplicateScansAtOnce) {
    IndexingSession session;
    VolumeChurn churn;
    TempTree doomed(u'R');  // maps its letter now: no thread reads the mapping yet
    const std::string drive = driveArgument(churn.volume().letter());
    ASSERT_TRUE(zent_start_indexing(drive.c_str(), true, false)) << zent_last_error();
    ASSERT_TRUE(eventually(ready, 30s)) << zent_last_error();

    const Clock::time_point deadline = Clock::now() + runTime;
    std::atomic<bool> stopSearching{false};
    std::atomic<bool> stopOthers{false};
    std::atomic<uint64_t> answers{0};
    Failures failures;

    std::vector<std::thread> threads;
    for (unsigned i = 0; i < searchers; ++i) {
        threads.emplace_back(search, 100 + i, std::cref(stopSearching), std::ref(failures), std::ref(answers));
    }
    std::thread scanner(scanDuplicates, std::cref(stopOthers), std::ref(failures));
    std::thread deleter(deleteFiles, std::ref(doomed), std::cref(stopOthers), std::ref(failures));
    std::atomic<bool> lastStartDone{false};
    std::thread changer([&] {
        int afterLastStart = 0;
        for (int change = 0; afterLastStart < changesAfterLastStart; ++change) {
            if ((change >= volumeChanges || Clock::now() >= deadline) && !lastStartDone) {
                std::this_thread::sleep_for(5ms);  // the last start is about to come
                continue;
            }
            churn.step();
            if (lastStartDone) ++afterLastStart;
            std::this_thread::sleep_for(5ms);
        }
    });
    const Clock::time_point controlEnd = Clock::now() + restartTime;
    std::thread first(control, 3, std::cref(drive), controlEnd, std::ref(failures));
    std::thread second(control, 4, std::cref(drive), controlEnd, std::ref(failures));
    first.join();
    second.join();

    // The last call decides, and no superseded job or monitor changes it later.
    zent_unload_index();
    ASSERT_TRUE(indexingThreadsEnded());
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(zent_is_indexing());
    EXPECT_FALSE(zent_is_index_ready());
    EXPECT_EQ(zent_indexed_file_count(), 0);
    EXPECT_TRUE(installedKeys().empty());

    EXPECT_TRUE(zent_load_cached_index(drive.c_str(), true, false)) << zent_last_error();
    ASSERT_TRUE(indexingThreadsEnded());
    EXPECT_TRUE(ready());
    EXPECT_EQ(zent_indexed_file_count(), static_cast<int64_t>(installedKeys().size()));

    // The last word is a start, so live updates follow the changes still to come.
    ASSERT_TRUE(zent_start_indexing(drive.c_str(), true, false)) << zent_last_error();
    ASSERT_TRUE(eventually(ready, 30s)) << zent_last_error();
    const uint64_t revisionAtLastStart = zent_index_revision();
    lastStartDone = true;

    changer.join();
    stopOthers = true;
    scanner.join();
    deleter.join();
    stopSearching = true;
    for (std::thread& thread : threads) thread.join();

    for (const std::string& failure : failures.seen) ADD_FAILURE() << failure;
    EXPECT_GT(answers.load(), 0u);

    // The live index catches up with the journal and then equals a fresh build.
    FileIndex fresh;
    bool cancelled = false;
    std::string error;
    ASSERT_TRUE(indexVolumeMft(churn.volume().letter(), fresh, true, WorkTicket{}, cancelled, error)) << error;
    const std::vector<RecordKey> expected = keysOf(fresh.records);
    EXPECT_TRUE(eventually([&] { return installedKeys() == expected; }, 30s))
        << installedKeys().size() << " records installed, " << expected.size() << " built from scratch";
    EXPECT_GT(zent_index_revision(), revisionAtLastStart) << "no live update reached the index";
    EXPECT_TRUE(ready());
}

}  // namespace
