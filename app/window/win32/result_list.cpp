// The result list: two-line owner-drawn rows, sizes and dates loaded by a
// worker for the visible rows only, the context menu and label edits.
#include <memory>
#include <system_error>
#include <thread>

#include "app/history/win32/history_store.h"
#include "app/main/win32/wide_text.h"
#include "app/window/browse_rule.h"
#include "app/window/text_ellipsis.h"
#include "app/window/detail_text.h"
#include "app/window/menu_placement.h"
#include "app/window/win32/icon_calls.h"
#include "app/window/win32/palette.h"
#include "app/window/win32/row_tip.h"
#include "app/window/win32/search_window.h"

namespace {

// Paints the result rows, loads their sizes and dates in the background and turns keys, mouse and
// menu into actions on the selected row. requestVisibleDetails copies the paths of rows near the
// view to a detached thread, which posts a batch back for applyDetails to store and redraw.
// detailsBusy allows one request at a time, detailsPending remembers that another was wanted, and
// resultGeneration tells a late batch from a current one. resultListProc and moveListSelection ask
// for details again after scrolling or moving, so rows that come into view are filled in.
struct DetailsEntry {
    int row = 0;
    std::u16string fullPath;
    bool isDirectory = false;
};

struct DetailsRequest {
    // The window gets the finished batch, and the worker stops trying to deliver once it no longer
    // exists.
    HWND window = nullptr;
    uint64_t generation = 0;
    std::vector<DetailsEntry> entries;
};

struct FileDetails {
    // An index into w.rows, meaningful only while the result generation is the one the request was
    // made with.
    int row = 0;
    std::u16string sizeText, createdText, modifiedText, changedText;
};

// Belongs to the worker until the post succeeds; after that applyDetails owns it through the
// message's LPARAM.
struct DetailsBatch {
    uint64_t generation = 0;
    std::vector<FileDetails> details;
};

// Both constants stretch a request beyond the visible page, so that short scrolls find their
// details already loaded.
constexpr int minimumDetailRows = 37;
constexpr int extraDetailRows = 8;

std::u16string formatTime(const FILETIME& time) {
    // A zero time means that the file system has none to give; converted, it would show as a date
    // in 1601.
    if (time.dwLowDateTime == 0 && time.dwHighDateTime == 0) return dashText();
    FILETIME local{};
    SYSTEMTIME system{};
    if (!FileTimeToLocalFileTime(&time, &local) || !FileTimeToSystemTime(&local, &system)) return dashText();
    return formatLocalTime({system.wYear, system.wMonth, system.wDay, system.wHour, system.wMinute});
}

FileDetails fileDetails(const DetailsEntry& entry) {
    FileDetails details;
    details.row = entry.row;
    if (entry.isDirectory) details.sizeText = dashText();
    // These dashes stay if the attributes cannot be read, for example because the file is gone by
    // now. A folder shows a dash for its size in either case.
    details.createdText = details.modifiedText = details.changedText = dashText();
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExW(wide(entry.fullPath), GetFileExInfoStandard, &data)) {
        if (!entry.isDirectory) {
            // The size comes in two 32-bit halves. The cast must precede the shift, as a 32-bit
            // value cannot be shifted by 32; a high half of 1 and a low half of 0 make 4294967296
            // bytes.
            details.sizeText = formatSize((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
        }
        details.createdText = formatTime(data.ftCreationTime);
        details.modifiedText = formatTime(data.ftLastWriteTime);
        // The attribute data has no separate change time, so this kind shows the same text as the
        // modified one.
        details.changedText = details.modifiedText;
    }
    return details;
}

// Runs on its own thread with copies of what it needs: it never touches the
// window's state, which belongs to the user-interface thread, and hands the
// batch back by message. The window clears its busy flag when it applies the
// batch, or when it is destroyed before that.
void detailsWorker(std::unique_ptr<DetailsRequest> request) {
    auto batch = std::make_unique<DetailsBatch>();
    batch->generation = request->generation;
    for (const DetailsEntry& entry : request->entries) batch->details.push_back(fileDetails(entry));
    // A full message queue refuses the post for a moment; the batch waits for
    // room as long as its window lives.
    while (request->window && IsWindow(request->window)) {
        // Ownership passes only when the post succeeds. The receiver may free the batch at once,
        // so nothing here may read it afterwards. After a failed post it stays with the
        // unique_ptr, which also frees it if the window disappears.
        if (PostMessageW(request->window, WM_FILE_DETAILS, 0, reinterpret_cast<LPARAM>(batch.get()))) {
            batch.release();
            return;
        }
        Sleep(50);
    }
}

// Returns a reference into the row, so it must not be kept across a change of w.rows. Kinds
// without a case of their own show the extension.
const std::u16string& secondLine(const ResultRow& row, int kind) {
    switch (kind) {
        case DetailSize: return row.sizeText;
        case DetailPath: return row.folderText;
        case DetailCreated: return row.createdText;
        case DetailModified: return row.modifiedText;
        case DetailChanged: return row.changedText;
        default: return row.extensionText;
    }
}

// Extension and folder texts are not among those the worker supplies, so showing them needs no
// file access.
bool needsDetails(int kind) { return kind != DetailExtension && kind != DetailPath; }

// Measures with whatever font is in the DC at the time of the call, so the font has to be selected
// before the text is fitted. The function returned must not outlive the DC.
TextWidth widthIn(HDC dc) {
    return [dc](std::u16string_view text) {
        SIZE size{};
        GetTextExtentPoint32W(dc, reinterpret_cast<const wchar_t*>(text.data()), static_cast<int>(text.size()), &size);
        return static_cast<int>(size.cx);
    };
}

// The line as it fits the area in font: a path loses its middle, any other
// text its end.
std::u16string fittedLine(HDC dc, const RECT& area, const std::u16string& text, bool isPath) {
    const int width = area.right - area.left;
    return isPath ? pathEllipsis(text, width, widthIn(dc)) : endEllipsis(text, width, widthIn(dc));
}

void drawLine(HDC dc, const RECT& area, const std::u16string& text, HFONT font, COLORREF colour,
              bool isPath = false) {
    HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
    SetTextColor(dc, colour);
    RECT r = area;
    // Fitting comes after the font is selected, since the widths depend on it. The text is already
    // shortened here, so DrawTextW needs no ellipsis flag.
    const std::u16string shown = fittedLine(dc, area, text, isPath);
    DrawTextW(dc, wide(shown), static_cast<int>(shown.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (previous) SelectObject(dc, previous);
}

// The row's name or its second line does not fit: the tip shows it whole.
bool rowIsCut(SearchWindow& w, int index) {
    // Callers may pass -1, which is what the hit test returns when no row is under the pointer.
    if (index < 0 || static_cast<size_t>(index) >= w.rows.size()) return false;
    // LVM_GETITEMRECT reads the left field as a code for the part of the item that is wanted, then
    // overwrites the whole rectangle.
    RECT r{LVIR_BOUNDS, 0, 0, 0};
    if (!SendMessageW(w.resultList, LVM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r))) return false;
    HDC dc = GetDC(w.resultList);
    if (!dc) return false;
    const Rect row{r.left, r.top, r.right, r.bottom};
    const Rect name = rowNameRect(row, windowDpi(w)), detail = rowDetailRect(row, windowDpi(w));
    const ResultRow& item = w.rows[index];
    HGDIOBJ previous = w.mainFont ? SelectObject(dc, w.mainFont) : nullptr;
    // Uses the same rectangles, fonts and fitting as drawRow; if those change there, they must
    // change here too. A fitted line that differs from its source has been cut.
    bool cut = fittedLine(dc, {name.left, name.top, name.right, name.bottom}, item.name, false) != item.name;
    if (w.secondaryFont) SelectObject(dc, w.secondaryFont);
    const std::u16string& second = secondLine(item, w.detailKind);
    cut = cut || fittedLine(dc, {detail.left, detail.top, detail.right, detail.bottom}, second,
                            w.detailKind == DetailPath) != second;
    if (previous) SelectObject(dc, previous);
    ReleaseDC(w.resultList, dc);
    return cut;
}

// The tip for the row, or none when it shows whole.
void tipRow(SearchWindow& w, int index) {
    // rowIsCut is true only for an index inside w.rows, so the row can be read below without
    // another check.
    if (!rowIsCut(w, index)) {
        hideRowTip();
        return;
    }
    RECT r{LVIR_BOUNDS, 0, 0, 0};
    SendMessageW(w.resultList, LVM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r));
    // A null target window means screen coordinates, and the count of 2 converts both corners of
    // the rectangle.
    MapWindowPoints(w.resultList, nullptr, reinterpret_cast<POINT*>(&r), 2);
    const ResultRow& row = w.rows[index];
    showRowTip(w.resultList, r, row.name + u"\r\n" + row.fullPath);
}

void tipRowAt(SearchWindow& w, HWND list, LPARAM position) {
    LVHITTESTINFO hit{};
    // Client coordinates can be negative, and without the cast to short a position of -1 would
    // read as 65535.
    hit.pt = {static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
    const int index = static_cast<int>(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    TRACKMOUSEEVENT leave{sizeof(leave), TME_LEAVE, list, 0};
    // Leave tracking ends once WM_MOUSELEAVE has been sent, so it is requested again at each move.
    // Without it the tip would stay up after the pointer has left the list.
    TrackMouseEvent(&leave);
    tipRow(w, index);
}

constexpr int recentHeaderDip = 28;
constexpr int recentLineDip = 26;

// The empty box with nothing set lists the recent queries in the empty list.
bool showsRecentQueries(const SearchWindow& w) {
    // Painting and clicking both ask this function, so a click is taken as a pick only while the
    // queries are on show.
    return w.rows.empty() && GetWindowTextLengthW(w.searchBox) == 0 &&
           emptyBoxView(w.categorySelected, w.scopeFolder, queryHistory().entries.size()) ==
               EmptyBoxView::RecentQueries;
}

void drawRecentQueries(SearchWindow& w, HWND list) {
    HDC dc = GetDC(list);
    if (!dc) return;
    RECT client{};
    GetClientRect(list, &client);
    const int left = scaled(w, 8), top = scaled(w, recentHeaderDip), line = scaled(w, recentLineDip);
    SetBkMode(dc, TRANSPARENT);
    drawLine(dc, {left, 0, client.right, top}, u"Recent searches (Up recalls them)", w.secondaryFont,
             palette::secondaryText);
    const std::vector<std::u16string>& entries = queryHistory().entries;
    // The client height, header height and line height must be the same as in pickRecentQuery, or
    // a click would pick a different query from the one drawn there.
    const size_t lines = recentQueryLines(entries.size(), client.bottom, top, line);
    for (size_t i = 0; i < lines; ++i) {
        // With one pixel per DIP, entry 0 starts at 28 and entry 2 at 28 + 2 * 26 = 80.
        const int y = top + static_cast<int>(i) * line;
        drawLine(dc, {left, y, client.right - left, y + line}, entries[i], w.mainFont, palette::text);
    }
    ReleaseDC(list, dc);
}

// A click on a recent query puts it in the box, which searches it.
bool pickRecentQuery(SearchWindow& w, HWND list, int y) {
    if (!showsRecentQueries(w)) return false;
    RECT client{};
    GetClientRect(list, &client);
    const std::vector<std::u16string>& entries = queryHistory().entries;
    const auto index =
        recentQueryAt(y, entries.size(), client.bottom, scaled(w, recentHeaderDip), scaled(w, recentLineDip));
    // No query at this height: false lets the list handle the click in its usual way.
    if (!index) return false;
    SetWindowTextW(w.searchBox, wide(entries[*index]));
    SetFocus(w.searchBox);
    const LRESULT length = SendMessageW(w.searchBox, WM_GETTEXTLENGTH, 0, 0);
    // Equal start and end positions put the caret after the text and select nothing, so further
    // typing extends the query.
    SendMessageW(w.searchBox, EM_SETSEL, length, length);
    return true;
}

// The keyboard's place when the list has the focus but no row is selected.
void drawListFocusOutline(SearchWindow& w, HWND list) {
    HDC dc = GetDC(list);
    if (!dc) return;
    RECT client{};
    GetClientRect(list, &client);
    if (HBRUSH accent = CreateSolidBrush(palette::accent)) {
        // FrameRect draws a border one pixel wide, so a thicker outline is built from nested
        // frames, each one pixel further in.
        for (int i = 0; i < std::max(1, scaled(w, 1)); ++i) {
            FrameRect(dc, &client, accent);
            InflateRect(&client, -1, -1);
        }
        DeleteObject(accent);
    }
    ReleaseDC(list, dc);
}

}  // namespace

void drawRow(SearchWindow& w, const DRAWITEMSTRUCT& item) {
    const int index = static_cast<int>(item.itemID);
    // The list can ask for an item that w.rows does not hold; nothing is drawn for it.
    if (index < 0 || static_cast<size_t>(index) >= w.rows.size()) return;
    const ResultRow& row = w.rows[index];
    HDC dc = item.hDC;
    const RECT& r = item.rcItem;
    // The selected row is what Enter, Delete and the menu act on, so it must
    // show: the accent's light tint with an accent bar at its left edge.
    const bool selected = item.itemState & ODS_SELECTED;
    // The fill covers the whole row first, which also removes the bar and outline of an earlier
    // state.
    if (HBRUSH fill = CreateSolidBrush(selected ? palette::selectedSegment : palette::white)) {
        FillRect(dc, &r, fill);
        DeleteObject(fill);
    }
    if (selected) {
        const RECT bar{r.left, r.top, r.left + scaled(w, 3), r.bottom};
        if (HBRUSH accent = CreateSolidBrush(palette::accent)) {
            FillRect(dc, &bar, accent);
            DeleteObject(accent);
        }
    }
    if ((item.itemState & ODS_FOCUS) && GetFocus() == w.resultList) {
        // Where the keyboard is: an accent outline while the list has the focus.
        if (HBRUSH accent = CreateSolidBrush(palette::accent)) {
            FrameRect(dc, &r, accent);
            DeleteObject(accent);
        }
    }
    // Transparent mode lets the selection tint show behind the letters; drawLine leaves setting it
    // to its callers.
    SetBkMode(dc, TRANSPARENT);
    const Rect rowRect{r.left, r.top, r.right, r.bottom};
    // What the item is at a glance: the folder icon, or the file's category's.
    if (const VectorIcon* icon = categoryIcon(row.category, false)) {
        const Rect area = rowIconRect(rowRect, windowDpi(w));
        drawVectorIcon(dc, RECT{area.left, area.top, area.right, area.bottom}, icon, std::nullopt, std::nullopt);
    }
    const Rect name = rowNameRect(rowRect, windowDpi(w));
    drawLine(dc, {name.left, name.top, name.right, name.bottom}, row.name, w.mainFont, palette::text);
    const Rect detail = rowDetailRect(rowRect, windowDpi(w));
    drawLine(dc, {detail.left, detail.top, detail.right, detail.bottom}, secondLine(row, w.detailKind),
             w.secondaryFont, palette::secondaryText, w.detailKind == DetailPath);
}

void requestVisibleDetails(SearchWindow& w) {
    if (!w.resultList || !needsDetails(w.detailKind) || w.rows.empty()) return;
    // The exchange tests and sets the flag in one step. If a request is already out, only a note
    // is left, and applyDetails makes the new request when the batch arrives.
    if (w.detailsBusy.exchange(true)) {
        w.detailsPending.store(true);
        return;
    }
    int count = static_cast<int>(SendMessageW(w.resultList, LVM_GETCOUNTPERPAGE, 0, 0));
    // If the list reports no full page, the count is worked out from its height: 400 pixels with
    // rows of 50 give 8, and the result is never below 1.
    if (count <= 0) {
        RECT client{};
        GetClientRect(w.resultList, &client);
        count = std::max(1, std::max(0, static_cast<int>(client.bottom - client.top)) / scaled(w, rowHeightDip));
    }
    const int top = std::max(0, static_cast<int>(SendMessageW(w.resultList, LVM_GETTOPINDEX, 0, 0)));
    // At least 37 rows are covered: a page of 10 gives max(18, 37) = 37, and a page of 40 gives
    // 48. The end stops at the last row, so from row 100 of 120 the range is 100 to 119.
    const int stop = std::min(static_cast<int>(w.rows.size()), top + std::max(count + extraDetailRows, minimumDetailRows));
    auto request = std::make_unique<DetailsRequest>();
    request->window = w.window;
    request->generation = w.resultGeneration.load();
    for (int i = top; i < stop; ++i) {
        ResultRow& row = w.rows[i];
        if (row.detailsLoaded || row.detailsRequested) continue;
        // Marks the row as on its way, so that a later request does not ask for it again;
        // applyDetails clears the mark.
        row.detailsRequested = true;
        request->entries.push_back({i, row.fullPath, row.isDirectory});
    }
    // No worker starts, so no message will come to clear the busy flag; it has to be cleared here
    // or every later request would only be noted.
    if (request->entries.empty()) {
        w.detailsBusy.store(false);
        return;
    }
    try {
        // The thread is detached so that the user interface never waits for a slow disk. It owns
        // the request and reports back only by message.
        std::thread(detailsWorker, std::move(request)).detach();
    } catch (const std::system_error&) {
        // No worker: drop the request so that later ones can run.
        w.detailsBusy.store(false);
    }
}

void applyDetails(SearchWindow& w, LPARAM lParam) {
    // Taking ownership first frees the batch on every way out, including when its contents are
    // dropped.
    std::unique_ptr<DetailsBatch> batch(reinterpret_cast<DetailsBatch*>(lParam));
    if (!batch) return;
    int lowest = -1, highest = -1;
    // After a new search the same indices stand for other files, so an older batch must not be
    // stored. The busy flag is still cleared below, as that worker has finished either way.
    if (batch->generation == w.resultGeneration.load()) {
        for (FileDetails& details : batch->details) {
            if (details.row < 0 || static_cast<size_t>(details.row) >= w.rows.size()) continue;
            ResultRow& row = w.rows[details.row];
            row.sizeText = std::move(details.sizeText);
            row.createdText = std::move(details.createdText);
            row.modifiedText = std::move(details.modifiedText);
            row.changedText = std::move(details.changedText);
            row.detailsLoaded = true;
            row.detailsRequested = false;
            // The value -1 means that nothing was stored. Rows 5, 3 and 9 end as the range 3 to 9,
            // which is redrawn with one message.
            lowest = lowest < 0 ? details.row : std::min(lowest, details.row);
            highest = std::max(highest, details.row);
        }
    }
    // Must be cleared before the pending check at the end; otherwise requestVisibleDetails would
    // find the flag set and merely note the request again, with no worker left to answer it.
    w.detailsBusy.store(false);
    if (lowest >= 0 && w.resultList) {
        SendMessageW(w.resultList, LVM_REDRAWITEMS, lowest, highest);
        UpdateWindow(w.resultList);
    }
    if (w.detailsPending.exchange(false)) requestVisibleDetails(w);
}

// Starting from -1 searches from the first item. An index beyond w.rows counts as no selection, so
// callers can use any result of 0 or more as an index.
int selectedRow(const SearchWindow& w) {
    if (!w.resultList) return -1;
    const int index = static_cast<int>(SendMessageW(w.resultList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (index < 0 || static_cast<size_t>(index) >= w.rows.size()) return -1;
    return index;
}

void selectRow(SearchWindow& w, int index) {
    if (!w.resultList) return;
    LVITEMW clear{};
    clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    // An item index of -1 applies the change to the whole list, so the old selection and focus go
    // first. An invalid index therefore simply clears the selection.
    SendMessageW(w.resultList, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&clear));
    if (index < 0 || static_cast<size_t>(index) >= w.rows.size()) return;
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(w.resultList, LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&item));
    // The selection mark is the anchor for extending a selection with Shift, so it moves along
    // with the row.
    SendMessageW(w.resultList, LVM_SETSELECTIONMARK, 0, index);
}

void moveListSelection(SearchWindow& w, SelectionMove move) {
    if (!w.resultList) return;
    const int page = static_cast<int>(SendMessageW(w.resultList, LVM_GETCOUNTPERPAGE, 0, 0));
    const int index = moveSelection(selectedRow(w), static_cast<int>(w.rows.size()), move, page);
    if (index < 0) return;
    selectRow(w, index);
    // Scrolling comes before the two calls below, because the details request reads the first
    // visible row from the list.
    SendMessageW(w.resultList, LVM_ENSUREVISIBLE, index, FALSE);
    updateListScrollBars(w);
    requestVisibleDetails(w);
    tipRow(w, index);
}

// A null cursor means that the menu was called from the keyboard. The position is then worked out
// from the selected row, or from the top edge of the list if there is none.
void showItemMenu(SearchWindow& w, const POINT* cursor) {
    if (!w.resultList) return;
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    const int index = selectedRow(w);
    // Without a selected row the menu still opens, with its entries greyed.
    const UINT state = index < 0 ? MF_GRAYED : 0;
    AppendMenuW(menu, MF_STRING | state, IDM_OPEN, L"Open");
    AppendMenuW(menu, MF_STRING | state, IDM_REVEAL, L"Reveal in Explorer");
    AppendMenuW(menu, MF_STRING | state, IDM_COPY_PATH, L"Copy path");
    AppendMenuW(menu, MF_STRING | state, IDM_RENAME, L"Rename");
    AppendMenuW(menu, MF_STRING | state, IDM_DELETE, L"Delete");

    RECT list{};
    GetClientRect(w.resultList, &list);
    MapWindowPoints(w.resultList, nullptr, reinterpret_cast<POINT*>(&list), 2);
    RECT row = list;
    if (index >= 0) {
        // From the keyboard the selected row may be scrolled out of view, so it is brought back
        // before its rectangle is read.
        if (!cursor) SendMessageW(w.resultList, LVM_ENSUREVISIBLE, index, FALSE);
        row = RECT{LVIR_BOUNDS, 0, 0, 0};
        SendMessageW(w.resultList, LVM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&row));
        MapWindowPoints(w.resultList, nullptr, reinterpret_cast<POINT*>(&row), 2);
    } else if (cursor) {
        // With no row to keep clear of, a strip one pixel wide and without height at the pointer
        // stands in for it.
        row = RECT{cursor->x, cursor->y, cursor->x + 1, cursor->y};
    } else {
        row.bottom = row.top;
    }
    std::optional<Point> at;
    if (cursor) at = Point{cursor->x, cursor->y};
    const MenuAnchor anchor = itemMenuAnchor(Rect{row.left, row.top, row.right, row.bottom},
                                             Rect{list.left, list.top, list.right, list.bottom}, at, scaled(w, 8));
    TPMPARAMS params{};
    params.cbSize = sizeof(params);
    // The menu avoids this rectangle, so the item it acts on stays readable where there is room.
    params.rcExclude = RECT{anchor.exclude.left, anchor.exclude.top, anchor.exclude.right, anchor.exclude.bottom};
    // The owner must be in the foreground, or a click elsewhere might not close the menu.
    SetForegroundWindow(w.window);
    // Without TPM_RETURNCMD the choice reaches w.window as a WM_COMMAND with one of the ids above.
    // The call returns only when the menu has closed, so it can be destroyed right after.
    TrackPopupMenuEx(menu, TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_VERTICAL, anchor.at.x, anchor.at.y,
                     w.window, &params);
    DestroyMenu(menu);
}

LRESULT onListNotify(SearchWindow& w, NMHDR* header, WPARAM wParam, LPARAM lParam) {
    switch (header->code) {
        case LVN_BEGINLABELEDITW:
            // A slow second click on a row would start an edit too: only F2
            // and the menu's Rename do.
            return w.renameRequested ? FALSE : TRUE;
        case LVN_ENDLABELEDITW: {
            const auto* edit = reinterpret_cast<const NMLVDISPINFOW*>(header);
            if (!edit->item.pszText) return 0;  // cancelled
            // renameItem sets the item's text itself (trimmed), so the list
            // is not to take the edited text.
            renameItem(w, edit->item.iItem, edit->item.pszText);
            return FALSE;
        }
        case NM_RCLICK: {
            // showItemMenu works in screen coordinates, which is what GetCursorPos gives.
            POINT cursor{};
            GetCursorPos(&cursor);
            showItemMenu(w, &cursor);
            return 0;
        }
        case NM_DBLCLK:
            openItem(w);
            return 0;
        default:
            return DefWindowProcW(w.window, WM_NOTIFY, wParam, lParam);
    }
}

// Messages that return early are kept from the list control. Those that break go on to
// DefSubclassProc, and the scroll bars, details and tip are brought up to date after it.
LRESULT CALLBACK resultListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    SearchWindow& w = searchWindow();
    const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    switch (message) {
        case WM_GETDLGCODE: {
            // Enter acts on the row instead of going to the window as OK.
            LRESULT code = DefSubclassProc(list, message, wParam, lParam);
            const MSG* key = reinterpret_cast<const MSG*>(lParam);
            // Asks for the key only when it is Enter, so that Tab and the other dialog keys keep
            // their usual effect.
            if (key && key->message == WM_KEYDOWN && key->wParam == VK_RETURN) code |= DLGC_WANTALLKEYS;
            return code;
        }
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:  // Shift+F10
            // A key with an action ends here, so the list does not react to it as well; any other
            // key goes on to the control.
            switch (resultListKey(static_cast<unsigned>(wParam), ctrl, shift).action) {
                case KeyAction::Open: openItem(w); return 0;
                case KeyAction::Reveal: revealItem(w); return 0;
                case KeyAction::Delete: deleteItem(w); return 0;
                case KeyAction::Rename: startRename(w); return 0;
                case KeyAction::CopyPath: copyItemPath(w); return 0;
                case KeyAction::ContextMenu: showItemMenu(w, nullptr); return 0;
                default: break;
            }
            break;
        case WM_CONTEXTMENU:
            // From the keyboard (no position): already shown at the key press.
            if (lParam == -1) return 0;
            break;
        case WM_CHAR:
            // Typing in the list edits the query, at the end of its text.
            if (w.searchBox && typedIntoSearchBox(static_cast<char16_t>(wParam))) {
                SetFocus(w.searchBox);
                const LRESULT length = SendMessageW(w.searchBox, WM_GETTEXTLENGTH, 0, 0);
                SendMessageW(w.searchBox, EM_SETSEL, length, length);
                SendMessageW(w.searchBox, WM_CHAR, wParam, lParam);
                return 0;
            }
            break;
        case WM_SETFOCUS:
        case WM_KILLFOCUS: {
            // The focus outline of the selected row follows the list's focus;
            // with no row selected the outline goes round the list itself.
            const int index = selectedRow(w);
            // drawRow decides on the outline by asking who has the focus, so the row must be
            // redrawn each time the focus comes or goes.
            if (index >= 0) SendMessageW(list, LVM_REDRAWITEMS, index, index);
            else InvalidateRect(list, nullptr, TRUE);
            break;
        }
        case WM_PAINT: {
            // The control paints first and the extras go on top; in the reverse order its own
            // painting would cover them.
            const LRESULT painted = DefSubclassProc(list, message, wParam, lParam);
            if (showsRecentQueries(w)) drawRecentQueries(w, list);
            if (GetFocus() == list && selectedRow(w) < 0) drawListFocusOutline(w, list);
            return painted;
        }
        case WM_LBUTTONDOWN:
            // The height is read as a signed value. A click that picked a query stops here, so the
            // list does not take the focus back from the search box.
            if (pickRecentQuery(w, list, static_cast<short>(HIWORD(lParam)))) return 0;
            break;
        case WM_MOUSEMOVE:
            tipRowAt(w, list, lParam);
            break;
        case WM_MOUSELEAVE:
            hideRowTip();
            break;
        default:
            break;
    }
    // The control handles the message first, so the position and selection read below are already
    // the new ones.
    const LRESULT result = DefSubclassProc(list, message, wParam, lParam);
    bool scrolled = message == WM_SIZE || message == WM_VSCROLL || message == WM_LBUTTONUP || message == WM_MOUSEWHEEL;
    if (message == WM_KEYDOWN) {
        switch (wParam) {
            case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME: case VK_UP: case VK_DOWN:
                scrolled = true;
                break;
            default:
                break;
        }
    }
    if (scrolled) {
        updateListScrollBars(w);
        requestVisibleDetails(w);
    }
    if (message == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN || wParam == VK_HOME || wParam == VK_END ||
                                  wParam == VK_PRIOR || wParam == VK_NEXT)) {
        // With no row selected the index is -1, and tipRow then hides the tip.
        tipRow(w, selectedRow(w));  // the keyboard's row, shown whole
    }
    return result;
}
