// The popup searching a drive of its own under Wine, through its own worker
// and the engine: every row of a folder scope, a query's error shown with
// its answer only, an edited exclusions file applied as the popup shows, a
// rename that a later delete does not undo, and a folder renamed in letter
// case alone on a journaled volume.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/main/win32/wide_text.h"
#include "app/window/win32/search_window.h"
#include "base/utf_text.h"
#include "include/kestrion.h"
#include "tests/support/simulated_volume.h"
#include "tests/support/temp_tree.h"
#include "tests/windows/app_test_support.h"
#include "tests/windows/popup_fixture.h"

namespace {

using namespace apptest;

std::vector<std::u16string> rowNames(const SearchWindow& w) {
    std::vector<std::u16string> names;
    for (const ResultRow& row : w.rows) names.push_back(row.name);
    std::sort(names.begin(), names.end());
    return names;
}

std::u16string statusText(const SearchWindow& w) { return w.lastStatusText; }

// The popup with the given scope folder, its index built and the poll running.
class PopupSearch : public PopupTest {
protected:
    void SetUp() override {
        PopupTest::SetUp();
        if (HasFatalFailure()) return;
        wchar_t saved[MAX_PATH] = {};
        if (GetEnvironmentVariableW(L"LOCALAPPDATA", saved, MAX_PATH) > 0) savedAppData_ = saved;
        // The caches of this test's drives stay out of the prefix's.
        SetEnvironmentVariableW(L"LOCALAPPDATA", cache_.nativePath().wstring().c_str());
        savedScope_ = w_->scopeFolder;
        SetTimer(window_, TIMER_INDEX_POLL, indexPollMs, nullptr);
        // The hidden popup would unload the index a minute after it hid.
        KillTimer(window_, TIMER_SLEEP);
    }

    void TearDown() override {
        SetWindowTextW(w_->searchBox, L"");
        KillTimer(window_, TIMER_SEARCH_PAUSE);
        RefreshResults(*w_);
        // The scope as it was, and no index of this test's drive left behind
        // (nor an indexing of the whole computer started for the tests after).
        w_->scopeFolder = savedScope_;
        refreshScopeLabel(*w_);
        zent_unload_index();
        readEngineState(*w_);
        w_->wasReady = false;
        w_->forceRefresh = false;
        SetEnvironmentVariableW(L"LOCALAPPDATA", savedAppData_.empty() ? nullptr : savedAppData_.c_str());
        SetTimer(window_, TIMER_SLEEP, sleepAfterMs, nullptr);
        PopupTest::TearDown();
    }

    // As the "Search folder" choice does it, and waits for the index.
    void scopeTo(const std::u16string& folder) {
        w_->scopeFolder = folder;
        refreshScopeLabel(*w_);
        startIndexing(*w_, false);
        pumpMessages(60000, [&] { return w_->engineReady && !w_->engineIndexing && !w_->engineLoading; });
        ASSERT_TRUE(w_->engineReady) << wideToUtf8(w_->engineError);
        pumpMessages(1200);  // the refresh that follows a start has run
    }

    // The query typed and its answer shown.
    void search(const wchar_t* text) {
        SetWindowTextW(w_->searchBox, text);
        KillTimer(window_, TIMER_SEARCH_PAUSE);
        RefreshResults(*w_);
        pumpMessages(20000, [&] { return !w_->searching; });
        EXPECT_FALSE(w_->searching);
    }

    // Waits for an index revision to reach the shown rows.
    bool eventuallyShown(const std::function<bool()>& done, DWORD ms = 20000) {
        pumpMessages(ms, [&] { return !w_->searching && done(); });
        return done();
    }

    TempTree cache_;
    std::wstring savedAppData_;
    std::u16string savedScope_;
};

class PopupSearchDrive : public PopupSearch {
protected:
    void SetUp() override {
        PopupSearch::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(mapDrive(L'Q', tree_.nativePath().wstring()));
    }
    void TearDown() override {
        PopupSearch::TearDown();
        unmapDrive(L'Q');
    }

    std::wstring native(const char* relative) const { return tree_.nativePath(relative).wstring(); }

    TempTree tree_;
};

// 6,000 short names rank before the folder's: filtered only after the
// engine's 2,000 (or 5,000) rows, `*` left the folder with none of its own.
TEST_F(PopupSearchDrive, EveryRowOfTheFolderScope) {
    tree_.makeFolder("o");
    ASSERT_TRUE(runUnixShell("cd '" + unixPath(native("o")) + "' && seq 6000 | sed 's/$/.txt/' | xargs touch"));
    for (int i = 0; i < 30; ++i) tree_.writeFile("the chosen folder/of some depth/report " + std::to_string(i) + ".txt");
    tree_.writeFile("the chosen folder/of some depth/notes.md");
    scopeTo(u"Q:\\the chosen folder\\of some depth");

    search(L"*");
    EXPECT_EQ(w_->rows.size(), 32u);  // 31 files and the folder itself
    EXPECT_EQ(statusText(*w_), u"Matches 32");
    search(L"*.txt");
    EXPECT_EQ(w_->rows.size(), 30u);
    search(L"report 1?.txt");
    EXPECT_EQ(w_->rows.size(), 10u);
    search(L"ext:md");
    EXPECT_EQ(rowNames(*w_), std::vector<std::u16string>{u"notes.md"});
}

// An exclusions file changed since the tray menu opened it is applied as the
// popup shows: the index reloads without the excluded folder's entries.
TEST_F(PopupSearchDrive, AnEditedExclusionsFileAppliesWhenThePopupShows) {
    tree_.writeFile("w/node_modules/lib.js");
    tree_.writeFile("w/src/app.js");
    scopeTo(u"Q:\\w");
    search(L"js");
    EXPECT_EQ(rowNames(*w_), (std::vector<std::u16string>{u"app.js", u"lib.js"}));

    applyEditedExclusions(*w_);  // never opened: nothing to apply
    EXPECT_FALSE(w_->engineIndexing);
    cache_.writeFile("Kestrion/Cache/exclusions.txt", "# mine\r\nnode_modules\r\n");
    w_->exclusionsOpened = true;
    w_->exclusionsWriteTime = 0;  // the file did not exist when it was opened
    applyEditedExclusions(*w_);
    pumpMessages(60000, [&] { return w_->engineReady && !w_->engineIndexing && !w_->engineLoading; });
    ASSERT_TRUE(w_->engineReady) << wideToUtf8(w_->engineError);
    search(L"js");
    EXPECT_EQ(rowNames(*w_), std::vector<std::u16string>{u"app.js"});
}

// With the box empty, the scope (or a category) lists what it selects, the
// newest first: no `*` to guess.
TEST_F(PopupSearchDrive, AnEmptyBoxBrowsesTheScopeNewestFirst) {
    tree_.writeFile("browse/old.txt");
    tree_.writeFile("browse/middle.jpg");
    tree_.writeFile("browse/new.txt");
    const std::string folder = unixPath(native("browse"));
    ASSERT_TRUE(runUnixShell("cd '" + folder + "' && touch -d 2020-01-01 old.txt && touch -d 2022-01-01 middle.jpg && "
                             "touch -d 2024-01-01 new.txt"));
    scopeTo(u"Q:\\browse");
    search(L"");
    std::vector<std::u16string> files;
    for (const ResultRow& row : w_->rows) {
        if (!row.isDirectory) files.push_back(row.name);
    }
    EXPECT_EQ(files, (std::vector<std::u16string>{u"new.txt", u"middle.jpg", u"old.txt"}));
    w_->categorySelected[viewImage] = true;
    search(L"");
    EXPECT_EQ(rowNames(*w_), std::vector<std::u16string>{u"middle.jpg"});
    w_->categorySelected = {};
}

// A plain word that matches nothing is tried as a fuzzy term; its answer
// says it is a guess.
TEST_F(PopupSearchDrive, ATypoOffersCloseNamesMarkedAsAGuess) {
    tree_.writeFile("guess/changelog.txt");
    tree_.writeFile("guess/readme.md");
    scopeTo(u"Q:\\guess");
    search(L"changelog");
    EXPECT_EQ(statusText(*w_), u"Matches 1");
    search(L"changlog");
    EXPECT_EQ(rowNames(*w_), std::vector<std::u16string>{u"changelog.txt"});
    EXPECT_EQ(statusText(*w_), u"No matches. Did you mean these 1?");
    search(L"qqqqzzzz");  // nothing close either
    EXPECT_TRUE(w_->rows.empty());
    EXPECT_EQ(statusText(*w_), u"Matches 0");
}

// regex:(abc says why it found nothing, as a query error, until the next
// answer; the engine keeping its text does not make it an index error.
TEST_F(PopupSearchDrive, AQueryErrorShowsWithItsAnswerOnly) {
    tree_.writeFile("docs/abc report.txt");
    scopeTo(u"Q:\\docs");
    search(L"regex:(abc");
    EXPECT_EQ(statusText(*w_), u"Query error: Invalid regex query.");
    pumpMessages(1200);  // polls
    EXPECT_EQ(statusText(*w_), u"Query error: Invalid regex query.");
    search(L"regex:[x");  // failing the same way again
    EXPECT_EQ(statusText(*w_), u"Query error: Invalid regex query.");
    search(L"abc");
    EXPECT_EQ(statusText(*w_), u"Matches 1");
    pumpMessages(1200);
    EXPECT_EQ(statusText(*w_), u"Matches 1");
    search(L"");  // the empty box browses the scope: the folder and its file
    EXPECT_EQ(statusText(*w_), u"Matches 2");
}

// A journaled volume (tests/support/simulated_volume.h), alive until the
// index of it is unloaded.
class PopupSearchVolume : public PopupSearch {
protected:
    SimulatedVolume volume_;
};

// Refreshes in quick succession (an index revision right after a delete or
// a keystroke): the newest answer is never the empty one of a search that an
// older worker, calling the engine late, cancelled.
TEST_F(PopupSearchDrive, RefreshesInQuickSuccessionNeverBlankTheList) {
    for (int i = 0; i < 5; ++i) tree_.writeFile("docs/report " + std::to_string(i) + ".txt");
    scopeTo(u"Q:\\docs");
    search(L"report");
    ASSERT_EQ(w_->rows.size(), 5u);
    for (int round = 0; round < 40; ++round) {
        resetSearchCache(*w_);
        RefreshResults(*w_);
        resetSearchCache(*w_);
        RefreshResults(*w_);
        pumpMessages(10000, [&] { return !w_->searching; });
        ASSERT_EQ(w_->rows.size(), 5u) << "round " << round;
    }
}

// Renamed with F2, then another file of the folder deleted: the list shows
// the new name. The volume's journal is not told of the rename (as a watcher
// that misses it, or a journal read that lags), so the index answers the
// delete's refresh with the old path.
TEST_F(PopupSearchVolume, ARenameOutlivesALaterDelete) {
    SimulatedVolume& volume = volume_;
    const uint64_t work = volume.createFolder(volume.home(), "work");
    const uint64_t notes = volume.createFolder(work, "notes");
    volume.createFile(notes, "draft.txt", "d");
    volume.createFile(notes, "other.txt", "o");
    volume.createFile(notes, "keep.txt", "k");
    scopeTo(volume.homePath("work\\notes"));
    search(L"*.txt");
    ASSERT_EQ(rowNames(*w_), (std::vector<std::u16string>{u"draft.txt", u"keep.txt", u"other.txt"}));
    const auto rowOf = [&](std::u16string_view name) {
        for (size_t i = 0; i < w_->rows.size(); ++i) {
            if (w_->rows[i].name == name) return static_cast<int>(i);
        }
        return -1;
    };
    ASSERT_TRUE(renameItem(*w_, rowOf(u"draft.txt"), L"final.txt"));
    EXPECT_EQ(rowNames(*w_), (std::vector<std::u16string>{u"final.txt", u"keep.txt", u"other.txt"}));

    selectRow(*w_, rowOf(u"other.txt"));
    std::atomic<bool> answered{false};
    std::thread yes([&] {
        for (int waited = 0; waited < 5000 && !answered; waited += 20) {
            if (HWND dialog = FindWindowW(L"#32770", L"Delete result")) {
                PostMessageW(dialog, WM_COMMAND, IDYES, 0);
                answered = true;
            }
            Sleep(20);
        }
    });
    const bool deleted = deleteItem(*w_);
    yes.join();
    ASSERT_TRUE(deleted) << zent_last_error();
    const std::vector<std::u16string> expected{u"final.txt", u"keep.txt"};
    EXPECT_TRUE(eventuallyShown([&] { return rowNames(*w_) == expected; }, 5000));
    pumpMessages(1500);  // the index revisions of the delete run the query again
    EXPECT_EQ(rowNames(*w_), expected);
    for (const ResultRow& row : w_->rows) {
        EXPECT_NE(GetFileAttributesW(wide(row.fullPath)), INVALID_FILE_ATTRIBUTES) << wideToUtf8(row.fullPath);
    }
}

// A journaled volume: the folder docs renamed Docs, and every row below it
// shows the new case.
TEST_F(PopupSearchVolume, AFolderRenamedInLetterCaseShowsTheNewCaseBelowIt) {
    SimulatedVolume& volume = volume_;
    const uint64_t docs = volume.createFolder(volume.home(), "docs");
    const uint64_t deep = volume.createFolder(docs, "deep");
    volume.createFile(docs, "report one.txt", "1");
    volume.createFile(deep, "report two.txt", "2");
    std::u16string home = volume.homePath("");
    if (!home.empty() && home.back() == u'\\') home.pop_back();
    scopeTo(home);
    search(L"report");
    ASSERT_EQ(w_->rows.size(), 2u);

    volume.rename(docs, "Docs");
    const std::u16string below = home + u"\\Docs\\";
    EXPECT_TRUE(eventuallyShown([&] {
        return w_->rows.size() == 2 && std::all_of(w_->rows.begin(), w_->rows.end(), [&](const ResultRow& row) {
                   return row.fullPath.compare(0, below.size(), below) == 0;
               });
    })) << wideToUtf8(w_->rows.empty() ? u"" : w_->rows.front().fullPath);
}

}  // namespace
