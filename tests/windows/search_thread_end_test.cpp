// Every kind of query through the popup's own search worker: the worker
// thread ends after each answer, and the next search still runs. Per-thread
// state of the engine that a thread's end tears down wrongly (the toolchain's
// emulated TLS can free it before its destructor runs) crashes here.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/main/win32/wide_text.h"
#include "base/path_text.h"
#include "base/utf_text.h"
#include "include/kestrion.h"
#include "tests/support/installed_records.h"
#include "tests/support/temp_tree.h"
#include "tests/windows/app_test_support.h"
#include "tests/windows/popup_fixture.h"

namespace {

using namespace apptest;

std::set<DWORD> threadsOfThisProcess() {
    std::set<DWORD> threads;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return threads;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) threads.insert(entry.th32ThreadID);
    }
    CloseHandle(snapshot);
    return threads;
}

FileRecord recordAt(const std::u16string& path, bool folder = false) {
    FileRecord record;
    record.path = path;
    record.isDirectory = folder;
    if (!folder) record.extension = extensionOf(fileNameOf(path));
    record.size = folder ? 0 : 1;  // stored: no attribute look-ups
    return record;
}

class SearchThreadEnd : public PopupTest {
protected:
    void SetUp() override {
        PopupTest::SetUp();
        if (HasFatalFailure()) return;
        // The window's own indexing would replace the records below.
        zent_unload_index();
        tree.writeFile("photos/img_1.jpg", "jpeg");
        tree.writeFile("photos/img_22.jpg", "jpeg");
        tree.writeFile("notes/readme.txt", "the kestrion notes");
        tree.writeFile("notes/wide.txt", std::string("\xFF\xFEk\0e\0s\0t\0r\0e\0l\0", 16));
        const std::string longName(70, 'q');
        tree.writeFile("notes/" + longName + ".txt", "long");
        std::vector<FileRecord> records = {
            recordAt(tree.enginePath("photos"), true),
            recordAt(tree.enginePath("photos/img_1.jpg")),
            recordAt(tree.enginePath("photos/img_22.jpg")),
            recordAt(tree.enginePath("notes"), true),
            recordAt(tree.enginePath("notes/readme.txt")),
            recordAt(tree.enginePath("notes/wide.txt")),
            recordAt(tree.enginePath("notes/" + longName + ".txt")),
        };
        // A name with a lone surrogate, which the regex matcher repairs first
        // (and the answer's JSON carries as U+FFFD).
        records.push_back(recordAt(tree.enginePath("notes") + u"\\img_\xD800.jpg"));
        installed_ = std::make_unique<InstalledRecords>(std::move(records));
        w_->engineReady = true;
        w_->engineRevision = zent_index_revision();
        w_->scopeFolder.clear();
        w_->categorySelected = {};
    }

    void TearDown() override {
        SetWindowTextW(w_->searchBox, L"");
        KillTimer(window_, TIMER_SEARCH_PAUSE);
        RefreshResults(*w_);
        installed_.reset();
        w_->engineReady = false;
        PopupTest::TearDown();
    }

    // Searches through the window's worker, waits for its answer and for the
    // worker thread to end; returns the names shown.
    std::set<std::u16string> searchThroughTheWorker(const std::u16string& query) {
        SetWindowTextW(w_->searchBox, wide(query));
        KillTimer(window_, TIMER_SEARCH_PAUSE);
        resetSearchCache(*w_);
        const std::set<DWORD> before = threadsOfThisProcess();
        RefreshResults(*w_);
        std::vector<HANDLE> started;
        for (DWORD id : threadsOfThisProcess()) {
            if (before.count(id) != 0) continue;
            if (HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, id)) started.push_back(thread);
        }
        EXPECT_TRUE(w_->searching);
        pumpMessages(30000, [&] { return !w_->searching; });
        EXPECT_FALSE(w_->searching) << "no answer to " << wideToUtf8(query);
        for (HANDLE thread : started) {
            // A thread pool that the worker started stays; only the worker ends.
            WaitForSingleObject(thread, 5000);
            CloseHandle(thread);
        }
        std::set<std::u16string> names;
        for (const ResultRow& row : w_->rows) names.insert(row.name);
        return names;
    }

    TempTree tree;
    std::unique_ptr<InstalledRecords> installed_;
};

TEST_F(SearchThreadEnd, EveryQueryKindSurvivesItsWorkerEnding) {
    using Names = std::set<std::u16string>;
    const std::u16string longFuzzy = u"fuzzy:" + std::u16string(69, u'q') + u"x.txt";
    const struct {
        std::u16string query;
        Names expected;
    } cases[] = {
        {u"img", {u"img_1.jpg", u"img_22.jpg", u"img_\xFFFD.jpg"}},
        {u"name:readme", {u"readme.txt"}},
        {u"path:photos", {u"photos", u"img_1.jpg", u"img_22.jpg"}},
        {u"img_*.jpg", {u"img_1.jpg", u"img_22.jpg", u"img_\xFFFD.jpg"}},
        {u"regex:^img_\\d+\\.jpg$", {u"img_1.jpg", u"img_22.jpg"}},
        {u"re:img", {u"img_1.jpg", u"img_22.jpg", u"img_\xFFFD.jpg"}},
        {u"fuzzy:readmi", {u"readme.txt"}},
        {longFuzzy, {std::u16string(70, u'q') + u".txt"}},
        {u"content:kestrion", {u"readme.txt"}},
        {u"content:kestrel", {u"wide.txt"}},
        {u"ansicontent:notes", {u"readme.txt"}},
        {u"ext:jpg", {u"img_1.jpg", u"img_22.jpg", u"img_\xFFFD.jpg"}},
    };
    // Threads end in several rounds, so that a freed block is reused meanwhile.
    for (int round = 0; round < 3; ++round) {
        for (const auto& c : cases) {
            EXPECT_EQ(searchThroughTheWorker(c.query), c.expected) << wideToUtf8(c.query) << " round " << round;
        }
    }
    // zent_last_error's per-thread copy on a thread that ends at once.
    for (int i = 0; i < 8; ++i) {
        HANDLE thread = CreateThread(
            nullptr, 0, [](void*) -> DWORD { return zent_last_error() != nullptr ? 0 : 1; }, nullptr, 0, nullptr);
        ASSERT_TRUE(thread);
        WaitForSingleObject(thread, INFINITE);
        DWORD status = 1;
        GetExitCodeThread(thread, &status);
        CloseHandle(thread);
        EXPECT_EQ(status, 0u);
    }
    EXPECT_EQ(searchThroughTheWorker(u"re:img_2"), Names{u"img_22.jpg"});
}

}  // namespace
