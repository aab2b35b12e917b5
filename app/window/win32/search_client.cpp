// From the search box to the list: refresh from the cache or start a search
// worker, read its answer, drop stale batches, refill the list, log timing.
#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

#include "app/main/win32/wide_text.h"
#include "app/window/index_status_rules.h"
#include "app/window/search_json_reader.h"
#include "app/window/win32/search_window.h"
#include "engine/core/text.h"
#include "include/kestrion.h"

namespace {

constexpr uint32_t searchRowLimit = 2000;

struct SearchRequest {
    HWND window = nullptr;
    uint64_t requestId = 0;
    uint64_t revision = 0;
    std::u16string queryText;
    std::u16string scopeFolder;
    CategorySelection categorySelected{};
};

struct SearchResultBatch {
    uint64_t requestId = 0;
    uint64_t revision = 0;
    std::u16string queryText;
    std::vector<ResultRow> allRows;
    std::vector<ResultRow> shownRows;
    ClientTiming timing;
};

using Clock = std::chrono::steady_clock;

int64_t millisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void writeRefreshLog(std::u16string_view queryText, const RefreshTiming& timing) {
    const std::u16string line = formatRefreshLog(queryText, timing);
    OutputDebugStringW(wide(line));
}

// The worker touches no window state: it reads its request and posts a batch.
void searchWorker(std::unique_ptr<SearchRequest> request) {
    auto batch = std::make_unique<SearchResultBatch>();
    batch->requestId = request->requestId;
    batch->revision = request->revision;
    batch->queryText = request->queryText;
    ClientTiming& t = batch->timing;

    const std::string query = wideToUtf8(request->queryText);
    auto start = Clock::now();
    char* answer = zent_search_files_json(query.c_str(), nullptr, 0, UINT64_MAX, INT64_MIN, INT64_MAX, searchRowLimit,
                                          false, 0xFFFFFFFFu);
    t.backendMs = millisecondsSince(start);
    SearchTiming engine{};
    if (zent_get_last_search_timing(&engine)) {
        t.scanMs = engine.scanMs;
        t.jsonMs = engine.jsonMs;
        t.inspected = engine.inspected;
        t.matched = engine.matched;
    }
    if (answer) {
        start = Clock::now();
        const std::vector<ParsedRow> parsed = readSearchJson(answer);
        t.parseMs = millisecondsSince(start);
        t.parsedRows = parsed.size();
        zent_free_string(answer);
        start = Clock::now();
        batch->allRows.reserve(parsed.size());
        for (const ParsedRow& row : parsed) batch->allRows.push_back(toResultRow(row));
        t.mapMs = millisecondsSince(start);
    }
    t.mappedRows = batch->allRows.size();
    start = Clock::now();
    batch->shownRows = projectRows(batch->allRows, request->scopeFolder, request->categorySelected);
    t.projectMs = millisecondsSince(start);

    if (request->window && IsWindow(request->window) &&
        PostMessageW(request->window, WM_SEARCH_RESULTS, 0, reinterpret_cast<LPARAM>(batch.get()))) {
        batch.release();  // the window owns it now
    }
}

void clearRows(SearchWindow& w) {
    ++w.resultGeneration;
    w.detailsPending.store(false);
}

}  // namespace

void resetSearchCache(SearchWindow& w) {
    w.cacheValid = false;
    w.cachedRevision = 0;
    w.cachedQuery.clear();
    w.cachedRows.clear();
    w.cachedTiming = ClientTiming{};
}

void RefreshResults(SearchWindow& w) {
    if (!w.resultList || !w.window) return;
    KillTimer(w.window, TIMER_SEARCH_PAUSE);
    const uint64_t requestId = ++w.latestRequestId;
    const std::u16string text = windowText(w.searchBox);
    const uint64_t revision = w.engineRevision;
    const bool ready = w.engineReady;

    if (hasNonBlank(text) && ready) {
        if (w.cacheValid && revision == w.cachedRevision && text == w.cachedQuery) {
            // Same text, same index: filter the cached answer again.
            w.searching = false;
            clearRows(w);
            w.rows = projectRows(w.cachedRows, w.scopeFolder, w.categorySelected);
            RefreshTiming timing;
            timing.search = w.cachedTiming;
            fillResultList(w, timing);
            updateStatus(w, w.rows.size());
            requestVisibleDetails(w);
            timing.totalMs = timing.rebuildMs;
            writeRefreshLog(text, timing);
            return;
        }
        zent_cancel_search();
        w.searching = true;
        updateStatus(w, w.rows.size());
        auto request = std::make_unique<SearchRequest>();
        request->window = w.window;
        request->requestId = requestId;
        request->revision = revision;
        request->queryText = text;
        request->scopeFolder = w.scopeFolder;
        request->categorySelected = w.categorySelected;
        try {
            std::thread(searchWorker, std::move(request)).detach();
        } catch (const std::system_error&) {
            // No worker: keep the rows on screen and stop saying "Searching...".
            w.searching = false;
            updateStatus(w, w.rows.size());
        }
        return;
    }

    zent_cancel_search();
    w.searching = false;
    clearRows(w);
    w.rows.clear();
    resetSearchCache(w);
    RefreshTiming timing;
    fillResultList(w, timing);
    updateStatus(w, 0);
    timing.totalMs = timing.rebuildMs;
    writeRefreshLog(text, timing);
}

void onSearchResults(SearchWindow& w, LPARAM lParam) {
    std::unique_ptr<SearchResultBatch> batch(reinterpret_cast<SearchResultBatch*>(lParam));
    if (!batch || batch->requestId != w.latestRequestId) return;  // a newer refresh happened
    w.searching = false;
    w.cacheValid = true;
    w.cachedRevision = batch->revision;
    w.cachedQuery = batch->queryText;
    w.cachedRows = batch->allRows;
    w.cachedTiming = batch->timing;
    clearRows(w);
    w.rows = std::move(batch->shownRows);
    RefreshTiming timing;
    timing.search = batch->timing;
    const ClientTiming& c = batch->timing;
    timing.searchMs = c.backendMs + c.parseMs + c.mapMs + c.projectMs;
    fillResultList(w, timing);
    updateStatus(w, w.rows.size());
    requestVisibleDetails(w);
    timing.totalMs = timing.searchMs + timing.rebuildMs;
    writeRefreshLog(batch->queryText, timing);
}

void fillResultList(SearchWindow& w, RefreshTiming& timing) {
    if (!w.resultList) return;
    const auto rebuildStart = Clock::now();
    SendMessageW(w.resultList, WM_SETREDRAW, FALSE, 0);
    const auto clearStart = Clock::now();
    SendMessageW(w.resultList, LVM_DELETEALLITEMS, 0, 0);
    timing.clearMs = millisecondsSince(clearStart);
    uint64_t inserted = 0;
    for (size_t i = 0; i < w.rows.size(); ++i) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = const_cast<wchar_t*>(wide(w.rows[i].name));
        if (SendMessageW(w.resultList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)) >= 0) ++inserted;
    }
    SendMessageW(w.resultList, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(w.resultList, nullptr, TRUE);
    updateListScrollBars(w);
    timing.rebuildMs = millisecondsSince(rebuildStart);
    timing.shown = inserted;
}
