// From the search box to the list: refresh from the cache or start a search
// worker, read its answer, drop stale batches, refill the list, log timing.
#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/main/win32/wide_text.h"
#include "app/window/browse_rule.h"
#include "app/window/index_status_rules.h"
#include "app/window/scope_query.h"
#include "app/window/search_json_reader.h"
#include "app/window/typo_help.h"
#include "app/window/win32/row_tip.h"
#include "app/window/win32/search_memory.h"
#include "app/window/win32/search_window.h"
#include "base/utf_text.h"
#include "include/kestrion.h"

namespace {

constexpr uint32_t searchRowLimit = 2000;
// The engine's own ceiling; asked for when the scope filter thinned out a
// capped answer, so that a folder's matches are not lost to the rest of the drive.
constexpr uint32_t scopedRowLimit = 5000;
constexpr uint32_t allCategories = 0xFFFFFFFFu;

struct SearchRequest {
    HWND window = nullptr;
    uint64_t requestId = 0;
    uint64_t revision = 0;
    std::u16string queryText;
    std::u16string scopeFolder;
    CategorySelection categorySelected{};
    uint32_t categoryMask = allCategories;
    RenamedItems renamed;    // applied to the answer before the scope filter
    std::u16string shownError;  // the error of the answer on screen
    bool browse = false;        // an empty box listing what the toggles and scope select
};

struct SearchResultBatch {
    uint64_t requestId = 0;
    uint64_t revision = 0;
    std::u16string queryText;
    std::vector<ResultRow> allRows;
    std::vector<ResultRow> shownRows;
    ClientTiming timing;
    uint32_t categoryMask = allCategories;
    bool capped = false;  // the engine stopped at the row limit
    std::u16string queryError;  // the engine's reason when the search failed
    bool guesses = false;       // nothing matched: the rows answer the query as a fuzzy term
};

using Clock = std::chrono::steady_clock;

int64_t millisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void writeRefreshLog(std::u16string_view queryText, const RefreshTiming& timing) {
    const std::u16string line = formatRefreshLog(queryText, timing);
    OutputDebugStringW(wide(line));
}

bool pathExists(std::u16string_view path) {
    return GetFileAttributesW(wide(std::u16string(path))) != INVALID_FILE_ATTRIBUTES;
}

// One engine call into batch's rows, timing and error; true when the answer
// reached limit.
bool searchEngine(const std::string& query, uint32_t limit, const SearchRequest& request, SearchResultBatch& batch) {
    ClientTiming& t = batch.timing;
    const std::u16string errorBefore = lastEngineError();
    auto start = Clock::now();
    char* answer = zent_search_files_json(query.c_str(), nullptr, 0, UINT64_MAX, INT64_MIN, INT64_MAX, limit, false,
                                          request.categoryMask);
    t.backendMs += millisecondsSince(start);
    const std::u16string errorAfter = lastEngineError();
    SearchTiming engine{};
    if (zent_get_last_search_timing(&engine)) {
        t.scanMs = engine.scanMs;
        t.jsonMs = engine.jsonMs;
        t.inspected = engine.inspected;
        t.matched = engine.matched;
    }
    batch.allRows.clear();
    if (answer) {
        start = Clock::now();
        const std::vector<ParsedRow> parsed = readSearchJson(answer);
        t.parseMs += millisecondsSince(start);
        t.parsedRows = parsed.size();
        zent_free_string(answer);
        start = Clock::now();
        batch.allRows.reserve(parsed.size());
        for (const ParsedRow& row : parsed) batch.allRows.push_back(toResultRow(row));
        t.mapMs += millisecondsSince(start);
    }
    t.mappedRows = batch.allRows.size();
    batch.queryError = queryErrorOf(batch.allRows.size(), errorBefore, errorAfter, request.shownError);
    const bool capped = batch.allRows.size() >= limit;
    batch.allRows = followRenames(std::move(batch.allRows), request.renamed, pathExists);
    if (request.browse) sortNewestFirst(batch.allRows);
    return capped;
}

// Every engine search cancels the one running, so an older worker whose call
// began after a newer one's would leave the newer answer empty ("[]") and be
// dropped itself: the list went blank. One worker calls the engine at a time,
// and a worker whose request is no longer the newest does not call it.
std::mutex& engineCallLock() {
    static std::mutex lock;
    return lock;
}

bool superseded(const SearchRequest& request) { return searchWindow().latestRequestId.load() != request.requestId; }

// The worker touches no window state: it reads its request and posts a batch.
void searchWorker(std::unique_ptr<SearchRequest> request) {
    auto batch = std::make_unique<SearchResultBatch>();
    batch->requestId = request->requestId;
    batch->revision = request->revision;
    batch->queryText = request->queryText;
    batch->categoryMask = request->categoryMask;
    ClientTiming& t = batch->timing;

    // The categories and the scope folder go to the engine, which filters
    // before its row cap; the scope is filtered here again, after it.
    const std::u16string text = request->browse ? std::u16string(browseQuery) : request->queryText;
    const std::string query = wideToUtf8(scopedQuery(text, request->scopeFolder));
    std::unique_lock<std::mutex> calling(engineCallLock());
    if (superseded(*request)) return;
    batch->capped = searchEngine(query, searchRowLimit, *request, *batch);
    auto start = Clock::now();
    batch->shownRows = projectRows(batch->allRows, request->scopeFolder, request->categorySelected);
    t.projectMs = millisecondsSince(start);
    if (batch->capped && batch->shownRows.size() < batch->allRows.size()) {
        batch->capped = searchEngine(query, scopedRowLimit, *request, *batch);
        start = Clock::now();
        batch->shownRows = projectRows(batch->allRows, request->scopeFolder, request->categorySelected);
        t.projectMs += millisecondsSince(start);
    }
    // A plain word that matched nothing may be a typo: once more as a fuzzy
    // term, its answer marked as a guess.
    const std::u16string retry = request->browse ? std::u16string() : typoRetryQuery(text);
    if (batch->shownRows.empty() && batch->queryError.empty() && !retry.empty() && !superseded(*request)) {
        SearchResultBatch guessed;
        const bool capped =
            searchEngine(wideToUtf8(scopedQuery(retry, request->scopeFolder)), searchRowLimit, *request, guessed);
        std::vector<ResultRow> shown = projectRows(guessed.allRows, request->scopeFolder, request->categorySelected);
        if (!shown.empty() && guessed.queryError.empty()) {
            batch->allRows = std::move(guessed.allRows);
            batch->shownRows = std::move(shown);
            batch->capped = capped;
            batch->guesses = true;
        }
    }
    calling.unlock();

    if (request->window && IsWindow(request->window) &&
        PostMessageW(request->window, WM_SEARCH_RESULTS, 0, reinterpret_cast<LPARAM>(batch.get()))) {
        batch.release();  // the window owns it now
    }
}

void clearRows(SearchWindow& w) {
    ++w.resultGeneration;
    w.detailsPending.store(false);
}

// The answer to the same text keeps the list's place; a new text starts at the top.
ListPlace placeFor(const SearchWindow& w, const std::u16string& text, const std::vector<ResultRow>& fresh) {
    if (text != w.rowsQuery) return {};
    return keepListPlace(w.rows, currentListPlace(w), fresh);
}

// The cached answer can be filtered again when it was taken with the same
// categories, or with more of them and without reaching the row cap.
bool cacheServes(const SearchWindow& w, uint32_t mask) {
    return w.cachedMask == mask || (!w.cachedCapped && (w.cachedMask & mask) == mask);
}

}  // namespace

SearchMemory& searchMemory() {
    static SearchMemory* memory = new SearchMemory();
    return *memory;
}

void showRows(SearchWindow& w, const std::u16string& text, std::vector<ResultRow> fresh, RefreshTiming& timing) {
    const ListPlace place = placeFor(w, text, fresh);
    if (text == w.rowsQuery) carryDetails(w.rows, fresh);
    clearRows(w);
    hideRowTip();
    w.rows = std::move(fresh);
    w.rowsQuery = text;
    fillResultList(w, timing, place);
}

void resetSearchCache(SearchWindow& w) {
    w.cacheValid = false;
    w.cachedRevision = 0;
    w.cachedQuery.clear();
    w.cachedRows.clear();
    w.cachedTiming = ClientTiming{};
    w.cachedMask = 0;
    w.cachedCapped = false;
}

void RefreshResults(SearchWindow& w) {
    if (!w.resultList || !w.window) return;
    KillTimer(w.window, TIMER_SEARCH_PAUSE);
    const uint64_t requestId = ++w.latestRequestId;
    const std::u16string text = windowText(w.searchBox);
    const uint64_t revision = w.engineRevision;
    const bool ready = w.engineReady;
    const uint32_t mask = engineCategoryMask(w.categorySelected);
    const bool browse =
        !hasNonBlank(text) && emptyBoxView(w.categorySelected, w.scopeFolder, 0) == EmptyBoxView::Browse;

    if ((hasNonBlank(text) || browse) && ready) {
        if (w.cacheValid && revision == w.cachedRevision && text == w.cachedQuery && cacheServes(w, mask)) {
            // Same text, same index: filter the cached answer again.
            w.searching = false;
            w.rowsCapped = w.cachedCapped;
            w.rowsAreGuesses = false;  // guesses are never cached
            RefreshTiming timing;
            timing.search = w.cachedTiming;
            showRows(w, text, projectRows(w.cachedRows, w.scopeFolder, w.categorySelected), timing);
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
        request->categoryMask = mask;
        request->renamed = searchMemory().renamed;
        request->shownError = searchMemory().queryErrors.shown;
        request->browse = browse;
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
    w.rowsCapped = false;
    w.rowsAreGuesses = false;
    takeAnswerError(searchMemory().queryErrors, u"");
    resetSearchCache(w);
    RefreshTiming timing;
    showRows(w, text, {}, timing);
    InvalidateRect(w.resultList, nullptr, TRUE);  // the recent queries, or none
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
    w.cachedMask = batch->categoryMask;
    w.cachedCapped = batch->capped;
    w.rowsCapped = batch->capped;
    w.rowsAreGuesses = batch->guesses;
    // Guesses are not filtered again: a toggle asks the engine anew.
    if (batch->guesses) w.cacheValid = false;
    takeAnswerError(searchMemory().queryErrors, batch->queryError);
    RefreshTiming timing;
    timing.search = batch->timing;
    const ClientTiming& c = batch->timing;
    timing.searchMs = c.backendMs + c.parseMs + c.mapMs + c.projectMs;
    showRows(w, batch->queryText, std::move(batch->shownRows), timing);
    updateStatus(w, w.rows.size());
    requestVisibleDetails(w);
    timing.totalMs = timing.searchMs + timing.rebuildMs;
    writeRefreshLog(batch->queryText, timing);
}

ListPlace currentListPlace(const SearchWindow& w) {
    ListPlace place;
    if (!w.resultList) return place;
    place.selected = selectedRow(w);
    place.top = std::max(0, static_cast<int>(SendMessageW(w.resultList, LVM_GETTOPINDEX, 0, 0)));
    return place;
}

void fillResultList(SearchWindow& w, RefreshTiming& timing, const ListPlace& place) {
    if (!w.resultList) return;
    const auto rebuildStart = Clock::now();
    SendMessageW(w.resultList, WM_SETREDRAW, FALSE, 0);
    // Items are changed, not rebuilt: emptying the list would lose its scroll
    // position and selection on every new index revision.
    const auto clearStart = Clock::now();
    const int wanted = static_cast<int>(w.rows.size());
    int count = static_cast<int>(SendMessageW(w.resultList, LVM_GETITEMCOUNT, 0, 0));
    if (wanted == 0) {
        SendMessageW(w.resultList, LVM_DELETEALLITEMS, 0, 0);
        count = 0;
    }
    while (count > wanted) SendMessageW(w.resultList, LVM_DELETEITEM, --count, 0);
    LVITEMW clear{};
    clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(w.resultList, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&clear));
    timing.clearMs = millisecondsSince(clearStart);
    uint64_t shown = 0;
    wchar_t current[MAX_PATH + 1];
    for (int i = 0; i < wanted; ++i) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = const_cast<wchar_t*>(wide(w.rows[i].name));
        if (i < count) {
            LVITEMW read{};
            read.iSubItem = 0;
            read.pszText = current;
            read.cchTextMax = MAX_PATH + 1;
            const LRESULT length = SendMessageW(w.resultList, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&read));
            const std::u16string_view old(reinterpret_cast<const char16_t*>(current), static_cast<size_t>(length));
            if (old != w.rows[i].name) SendMessageW(w.resultList, LVM_SETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
            ++shown;
        } else if (SendMessageW(w.resultList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)) >= 0) {
            ++shown;
        }
    }
    if (place.selected >= 0 && place.selected < wanted) selectRow(w, place.selected);
    if (wanted > 0) {
        const int top = std::max(0, static_cast<int>(SendMessageW(w.resultList, LVM_GETTOPINDEX, 0, 0)));
        const int target = std::min(std::max(0, place.top), wanted - 1);
        if (target != top) {
            SendMessageW(w.resultList, LVM_SCROLL, 0, (target - top) * scaled(w, rowHeightDip));
        }
    }
    SendMessageW(w.resultList, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(w.resultList, nullptr, TRUE);
    updateListScrollBars(w);
    timing.rebuildMs = millisecondsSince(rebuildStart);
    timing.shown = shown;
}
