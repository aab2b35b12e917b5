// The window's side of the index: load or build it, poll the engine, decide
// on refreshes, write the status line, the scope and its label, and sleep.
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "app/main/win32/app_state.h"
#include "app/main/win32/wide_text.h"
#include "app/window/browse_rule.h"
#include "app/window/index_status_rules.h"
#include "app/window/win32/search_memory.h"
#include "app/window/win32/search_window.h"
#include "base/utf_text.h"
#include "include/kestrion.h"

namespace {

// The box asks for an answer: a query, or an empty box that browses.
bool wantsAnswer(const SearchWindow& w) {
    return hasNonBlank(windowText(w.searchBox)) ||
           emptyBoxView(w.categorySelected, w.scopeFolder, 0) == EmptyBoxView::Browse;
}

// A relaunch that keeps failing (a declined system prompt) is tried once per
// indexing start, so the poll does not show its failure twice a second.
constexpr int maxRelaunchAttempts = 1;

// Only the first character of the scope folder reaches the engine: D:\Work gives D. An empty
// folder means the whole computer; it gives C, and the callers then pass true as the engine's last
// argument.
std::string engineDrive(const SearchWindow& w) {
    const std::u16string drive = w.scopeFolder.empty() ? std::u16string(u"C") : w.scopeFolder.substr(0, 1);
    return wideToUtf8(drive);
}

void hidePathPopup(SearchWindow& w) {
    if (w.pathPopup) ShowWindow(w.pathPopup, SW_HIDE);
}

void showPathPopup(SearchWindow& w) {
    if (!w.scopeLabel || w.scopeLabelText.empty()) {
        hidePathPopup(w);
        return;
    }
    if (!w.pathPopup) {
        w.pathPopup = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, L"Static", L"",
                                      WS_POPUP | WS_BORDER | SS_NOPREFIX, 0, 0, 0, 0, nullptr, nullptr,
                                      reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(w.scopeLabel, GWLP_HINSTANCE)),
                                      nullptr);
        if (!w.pathPopup) return;
        if (w.mainFont) SendMessageW(w.pathPopup, WM_SETFONT, reinterpret_cast<WPARAM>(w.mainFont), TRUE);
    }
    SetWindowTextW(w.pathPopup, wide(w.scopeLabelText));
    RECT label{};
    GetWindowRect(w.scopeLabel, &label);
    int textWidth = 0, textHeight = 0;
    if (HDC dc = GetDC(w.pathPopup)) {
        HGDIOBJ previous = w.mainFont ? SelectObject(dc, w.mainFont) : nullptr;
        // DT_CALCRECT draws nothing and sets the rectangle to the wrapped text's size. Lines break
        // at a scaled 480, but a single longer word widens the rectangle, so the width is read
        // back.
        RECT measure{0, 0, scaled(w, 480), 0};
        DrawTextW(dc, wide(w.scopeLabelText), -1, &measure, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        textWidth = measure.right - measure.left;
        textHeight = measure.bottom - measure.top;
        if (previous) SelectObject(dc, previous);
        ReleaseDC(w.pathPopup, dc);
    }
    const int width = std::max(scaled(w, 160), textWidth + 2 * scaled(w, 8));
    const int height = std::max(scaled(w, 24), textHeight + 2 * scaled(w, 6));
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    int x = label.left;
    // Slides left to stay in the work area, though not past its left edge: label.left 1700, width
    // 400 and work.right 1920 give x 1520.
    if (x + width > work.right) x = std::max(static_cast<int>(work.left), static_cast<int>(work.right) - width);
    int y = label.bottom + scaled(w, 4);
    if (y + height > work.bottom) {
        y = std::max(static_cast<int>(work.top), static_cast<int>(label.top) - height - scaled(w, 4));
    }
    SetWindowPos(w.pathPopup, HWND_TOPMOST, x, y, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

}  // namespace

std::u16string lastEngineError() {
    const char* text = zent_last_error();
    return text ? utf8ToWide(text) : std::u16string();
}

void postIndexState(SearchWindow& w) {
    if (w.window && IsWindow(w.window)) PostMessageW(w.window, WM_INDEX_STATE, 0, 0);
}

void readEngineState(SearchWindow& w) {
    w.engineIndexing.exchange(zent_is_indexing());
    w.engineReady.exchange(zent_is_index_ready());
    w.engineRecordCount = zent_indexed_file_count();
    w.engineRevision = zent_index_revision();
    w.engineError = lastEngineError();
}

// Reading a large cache takes seconds: it runs on a thread of its own, so
// the popup shows at once and says the index is loading.
void loadIndex(SearchWindow& w) {
    if (!w.window || w.engineIndexing || w.engineLoading) return;
    // Each load and each start takes a new number. If this load has 5 and startIndexing then
    // raises the counter to 6, the message carrying 5 is dropped in onIndexLoaded.
    const uint64_t operation = ++w.indexOperation;
    w.engineLoading.exchange(true);
    HWND window = w.window;
    // The thread gets copies of what it needs and never touches the SearchWindow; its result comes
    // back as a posted message.
    const std::string drive = engineDrive(w);
    const bool allDrives = w.scopeFolder.empty();
    const auto load = [window, drive, allDrives, operation] {
        const bool loaded = zent_load_cached_index(drive.c_str(), true, allDrives);
        if (IsWindow(window)) PostMessageW(window, WM_INDEX_LOADED, loaded, static_cast<LPARAM>(operation));
    };
    try {
        std::thread(load).detach();
    } catch (const std::system_error&) {
        load();  // no thread to be had: load here, late rather than never
    }
    updateStatus(w, w.rows.size());
}

// Ends a load begun by loadIndex. A stale number returns before the loading flag is cleared, since
// that flag may now belong to a newer load. A failed load goes on to a full build.
void onIndexLoaded(SearchWindow& w, bool loaded, uint64_t operation) {
    if (operation != w.indexOperation) return;  // a start or a newer load took over
    w.engineLoading.exchange(false);
    readEngineState(w);
    // Readiness is recorded as already seen, so the coming onIndexState finds no change in it;
    // forceRefresh carries the wish to run the query.
    w.wasReady = w.engineReady;
    // The query typed before or during the load runs now.
    w.forceRefresh = loaded && wantsAnswer(w);
    if (loaded) postIndexState(w);
    else startIndexing(w, false);
}

// keepRows is true for a rebuild of the same scope, where the old rows and the search cache stay
// meanwhile. After a scope change or a failed load it is false, and both are emptied first.
void startIndexing(SearchWindow& w, bool keepRows) {
    if (!keepRows) {
        w.rows.clear();
        resetSearchCache(w);
    }
    ++w.indexOperation;  // a cache load still running is superseded
    w.engineLoading.exchange(false);
    w.engineIndexing.exchange(true);
    w.engineReady.exchange(false);
    w.wasReady = false;
    w.forceRefresh = true;
    w.engineRecordCount = 0;
    if (!keepRows) w.engineRevision = 0;
    w.engineError.clear();
    w.relaunchAttempts = 0;
    if (!zent_start_indexing(engineDrive(w).c_str(), true, w.scopeFolder.empty())) {
        w.engineIndexing.exchange(false);
        w.engineReady.exchange(zent_is_index_ready());
        w.engineRecordCount = zent_indexed_file_count();
        w.engineError = lastEngineError();
    }
    postIndexState(w);
}

void pollIndex(SearchWindow& w) {
    readEngineState(w);
    // Asks for elevation only when the engine is idle without an index, its error is about missing
    // rights, this process is not elevated and the attempt limit is not reached. startIndexing
    // sets the count back to 0, which allows another try.
    if (!w.engineIndexing && !w.engineReady && !w.engineLoading && namesMissingRights(w.engineError) &&
        !isElevated() && w.relaunchAttempts < maxRelaunchAttempts) {
        const ElevationOutcome outcome = ensureElevation(w.window);
        if (outcome == ElevationOutcome::RelaunchStarted) return;  // the window is gone
        if (outcome == ElevationOutcome::RelaunchFailed) ++w.relaunchAttempts;
        regainFocus(w);
    }
    postIndexState(w);
}

// Gathers the inputs, decides, then stores the new values as the ones seen. Storing wasReady or
// the revision earlier would compare each value with itself and hide the change. forceRefresh is
// used up by one call.
void onIndexState(SearchWindow& w) {
    IndexStateInputs inputs;
    inputs.forceRefresh = w.forceRefresh;
    inputs.engineReady = w.engineReady;
    inputs.wasReady = w.wasReady;
    inputs.engineRevision = w.engineRevision;
    inputs.lastRefreshedRevision = w.lastRefreshedRevision;
    inputs.queryHasNonBlank = wantsAnswer(w);
    const bool refresh = refreshOnIndexState(inputs);
    w.wasReady = w.engineReady;
    // Revision 0, set by startIndexing when the rows are dropped, is not recorded; the last real
    // revision stays for comparison.
    if (w.engineRevision != 0) w.lastRefreshedRevision = w.engineRevision;
    w.forceRefresh = false;
    if (refresh) RefreshResults(w);
    else updateStatus(w, w.rows.size());
}

void updateStatus(SearchWindow& w, size_t matches) {
    if (!w.statusLabel) return;
    StatusInputs inputs;
    const QueryErrors& queryErrors = searchMemory().queryErrors;
    inputs.engineError = indexErrorOf(w.engineError, queryErrors);
    inputs.queryError = queryErrors.shown;
    inputs.searching = w.searching;
    inputs.sleeping = w.sleeping;
    inputs.loading = w.engineLoading;
    inputs.indexing = w.engineIndexing;
    inputs.ready = w.engineReady;
    inputs.recordCount = w.engineRecordCount;
    inputs.matches = matches;
    inputs.capped = w.rowsCapped;
    inputs.notice = w.statusNotice;
    inputs.suggestions = w.rowsAreGuesses;
    const std::u16string text = statusText(inputs);
    // An unchanged text skips the label, the tip and the footer layout, so repeated polls do not
    // repaint them.
    if (text != w.lastStatusText) {
        w.lastStatusText = text;
        SetWindowTextW(w.statusLabel, wide(text));
        if (w.statusTip) {
            // The label cuts a long error; the tip shows it whole.
            TTTOOLINFOW tool{};
            tool.cbSize = sizeof(tool);
            tool.hwnd = w.window;
            tool.uId = reinterpret_cast<UINT_PTR>(w.statusLabel);
            tool.lpszText = const_cast<wchar_t*>(wide(w.lastStatusText));
            SendMessageW(w.statusTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
        }
        if (w.window) layoutFooter(w);
    }
    // Outside the text comparison, because the button follows the engine flags, which can change
    // while the text stays the same.
    updateReindexButton(w);
}

void updateReindexButton(SearchWindow& w) {
    if (!w.reindexButton) return;
    const bool enable = !w.engineIndexing && !w.engineLoading;
    if ((IsWindowEnabled(w.reindexButton) != FALSE) != enable) {
        EnableWindow(w.reindexButton, enable);
        InvalidateRect(w.reindexButton, nullptr, TRUE);
    }
}

// Unloads the index of a hidden window. The order matters: the search is cancelled and the rows
// cleared before the engine drops the index, and the state is read afterwards so that the fields
// reflect the unloaded engine.
void sleepIndex(SearchWindow& w) {
    if (w.sleeping || (w.window && IsWindowVisible(w.window))) return;
    if (w.engineIndexing || w.engineLoading) {
        // Never unload an index that is being built or read; look again in a minute.
        KillTimer(w.window, TIMER_SLEEP);
        SetTimer(w.window, TIMER_SLEEP, sleepAfterMs, nullptr);
        return;
    }
    KillTimer(w.window, TIMER_SLEEP);
    zent_cancel_search();
    ++w.resultGeneration;
    w.detailsPending.store(false);
    w.searching = false;
    w.rowsCapped = false;
    // The rows go with the index: they would offer commands on items the
    // index no longer vouches for.
    w.rows.clear();
    takeAnswerError(searchMemory().queryErrors, u"");
    resetSearchCache(w);
    if (w.resultList) {
        RefreshTiming timing;
        fillResultList(w, timing);
    }
    zent_unload_index();
    readEngineState(w);
    w.wasReady = false;
    w.forceRefresh = false;
    w.sleeping = true;
    updateStatus(w, 0);
}

// The sleeping flag is cleared first, so the status text set by loadIndex no longer counts the
// index as asleep. A query runs at once, and onIndexLoaded asks for it again when the load
// succeeds.
void wakeIndex(SearchWindow& w) {
    if (!w.sleeping) return;
    w.sleeping = false;
    loadIndex(w);
    if (wantsAnswer(w)) RefreshResults(w);
    else updateStatus(w, w.rows.size());
}

void refreshScopeLabel(SearchWindow& w) {
    if (!w.scopeLabel) return;
    HWND parent = GetParent(w.scopeLabel);
    RECT area{};
    GetWindowRect(w.scopeLabel, &area);
    if (parent) {
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&area), 2);
        InvalidateRect(parent, &area, TRUE);
    }
    SetWindowTextW(w.scopeLabel, wide(w.scopeFolder));
    // Compared before the assignment below; afterwards the two would be equal and a popup with the
    // old path would stay up.
    if (w.scopeLabelText != w.scopeFolder) hidePathPopup(w);
    w.scopeLabelText = w.scopeFolder;
    if (parent) {
        // RDW_UPDATENOW paints before returning, so the new scope is on screen before the callers
        // go on to startIndexing.
        RedrawWindow(parent, &area, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    } else {
        InvalidateRect(w.scopeLabel, nullptr, TRUE);
        UpdateWindow(w.scopeLabel);
    }
    // The scope buttons mark the active scope.
    for (HWND button : {w.computerButton, w.folderButton}) {
        if (button) InvalidateRect(button, nullptr, TRUE);
    }
}

void chooseWholeComputer(SearchWindow& w) {
    w.scopeFolder.clear();
    refreshScopeLabel(w);
    startIndexing(w, false);
}

// Cancelling, or choosing an item without a file system path, returns before scopeFolder changes,
// so scope and index stay as they were.
void chooseFolder(SearchWindow& w) {
    keepPopupOpen(w);
    BROWSEINFOW browse{};
    browse.hwndOwner = w.window;
    browse.lpszTitle = L"Choose a folder for Kestrion";
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&browse);
    if (!item) return;
    wchar_t path[MAX_PATH] = {};
    const bool got = SHGetPathFromIDListW(item, path) != FALSE;
    CoTaskMemFree(item);
    if (!got || path[0] == L'\0') return;
    w.scopeFolder = fromWide(path);
    refreshScopeLabel(w);
    startIndexing(w, false);
}

// Does nothing while a build or load is running. The old rows stay in the list until a refresh
// replaces them.
void rebuildIndex(SearchWindow& w) {
    if (!w.engineIndexing && !w.engineLoading) startIndexing(w, true);
}

void destroyPathPopup(SearchWindow& w) {
    if (w.pathPopup) DestroyWindow(w.pathPopup);
    w.pathPopup = nullptr;
}

// Subclass procedure of the scope label: it shows the whole path in the popup only while the label
// cuts it. Each message still goes on to DefSubclassProc, so the label keeps its own behaviour.
LRESULT CALLBACK scopeLabelProc(HWND label, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    SearchWindow& w = searchWindow();
    if (message == WM_MOUSEMOVE) {
        RECT client{};
        GetClientRect(label, &client);
        bool show = false;
        if (!w.scopeLabelText.empty() && client.right > 0) {
            if (HDC dc = GetDC(label)) {
                HGDIOBJ previous = w.mainFont ? SelectObject(dc, w.mainFont) : nullptr;
                SIZE size{};
                const bool measured = GetTextExtentPoint32W(dc, wide(w.scopeLabelText),
                                                            static_cast<int>(w.scopeLabelText.size()), &size) != FALSE;
                if (previous) SelectObject(dc, previous);
                ReleaseDC(label, dc);
                // The text is measured on one line: 420 wide in a label 300 wide is cut, so the
                // popup shows; an exact fit does not show it.
                show = measured && client.right < size.cx;
            }
        }
        if (show) {
            // Windows sends WM_MOUSELEAVE only when asked, and once per request, so it is asked
            // for again on each move that shows the popup.
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, label, 0};
            TrackMouseEvent(&track);
            showPathPopup(w);
        } else {
            hidePathPopup(w);
        }
    } else if (message == WM_MOUSELEAVE) {
        hidePathPopup(w);
    }
    return DefSubclassProc(label, message, wParam, lParam);
}
