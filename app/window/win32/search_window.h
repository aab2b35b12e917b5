// SearchWindow: the front end's one top-level window, a rounded popup beside
// the taskbar. One process-wide record holds its controls, fonts, layout,
// toggles, the engine mirrors, the popup state, the rows and the search
// cache. Only the user-interface thread touches it; workers post batches.
//
// The window procedure (window_proc.cpp) routes messages to: controls.cpp
// (fonts, controls, layout), painting.cpp, the tray room (show, hide, tray
// icon), index_status.cpp (engine state, status line, scope, sleep),
// search_client.cpp (refresh, worker, results), result_list.cpp (rows,
// details, context menu), item_commands.cpp and about_dialog.cpp.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "app/tray/popup_rules.h"
#include "app/window/key_map.h"
#include "app/window/list_place.h"
#include "app/window/refresh_log.h"
#include "app/window/result_row.h"
#include "app/window/window_layout.h"

// Messages of the window's own.
constexpr UINT WM_TRAY_CALLBACK = WM_APP + 1;
constexpr UINT WM_INDEX_STATE = WM_APP + 2;
constexpr UINT WM_SEARCH_RESULTS = WM_APP + 3;
constexpr UINT WM_FILE_DETAILS = WM_APP + 4;
// The cache load, run off the user-interface thread, has ended: wParam is
// true when it installed an index, lParam the index operation it belonged to.
constexpr UINT WM_INDEX_LOADED = WM_APP + 5;

// Controls, in creation (and tab) order.
constexpr int IDC_SEARCH_BOX = 1001;
constexpr int IDC_CLEAR_BUTTON = 1007;
constexpr int IDC_SCOPE_LABEL = 1002;
constexpr int IDC_COMPUTER_BUTTON = 1003;
constexpr int IDC_FOLDER_BUTTON = 1004;
constexpr int IDC_CATEGORY_FIRST = 1100;
constexpr int IDC_DETAIL_FIRST = 1200;
constexpr int IDC_STATUS_LABEL = 1005;
constexpr int IDC_REINDEX_BUTTON = 1008;
constexpr int IDC_RESULT_LIST = 1006;

// Menu commands.
constexpr int IDM_OPEN = 40002;
constexpr int IDM_REVEAL = 40003;
constexpr int IDM_DONATE = 40004;
constexpr int IDM_COPY_PATH = 40005;
constexpr int IDM_RENAME = 40006;
constexpr int IDM_DELETE = 40007;
constexpr int IDM_START_WITH_WINDOWS = 40008;
constexpr int IDM_EXCLUSIONS = 40009;

// Timers.
constexpr UINT_PTR TIMER_INDEX_POLL = 1;
constexpr UINT_PTR TIMER_FOCUS_LIST = 2;
constexpr UINT_PTR TIMER_SEARCH_PAUSE = 3;
constexpr UINT_PTR TIMER_SLEEP = 4;
constexpr UINT_PTR TIMER_STATUS_NOTICE = 5;
constexpr UINT indexPollMs = 500;
constexpr UINT focusListMs = 50;
constexpr UINT searchPauseMs = 120;
constexpr UINT sleepAfterMs = 60000;
constexpr UINT statusNoticeMs = 2500;

enum DetailKind { DetailExtension = 0, DetailSize, DetailPath, DetailCreated, DetailModified, DetailChanged };

struct SearchWindow {
    HWND window = nullptr;
    int dpi = 0;

    HWND searchBox = nullptr;
    HWND clearButton = nullptr;
    HWND scopeLabel = nullptr;
    HWND computerButton = nullptr;
    HWND folderButton = nullptr;
    std::array<HWND, categoryCount> categoryButtons{};
    std::array<HWND, detailKindCount> detailButtons{};
    HWND statusLabel = nullptr;
    HWND reindexButton = nullptr;
    HWND resultList = nullptr;

    HFONT mainFont = nullptr;
    HFONT secondaryFont = nullptr;
    HFONT buttonFont = nullptr;
    HFONT statusFont = nullptr;
    HFONT brandFont = nullptr;
    HFONT categoryFont = nullptr;  // one size for every label, fitted to the cells
    int categoryFontHeight = 0;
    HWND statusTip = nullptr;      // the whole status text when the label cuts it
    HWND hotButton = nullptr;      // the owner-drawn button under the mouse

    // searchFrame, topPanel, categoryPanel, detailPanel and the category icon
    // rectangles live here, set by the layout.
    WindowLayout layout;
    CategorySelection categorySelected{};
    int detailKind = DetailExtension;

    // Scope and the engine as last seen.
    std::u16string scopeFolder;
    std::u16string scopeLabelText;
    std::atomic<bool> engineIndexing{false};
    std::atomic<bool> engineReady{false};
    std::atomic<bool> engineLoading{false};  // a cache load runs off the UI thread
    uint64_t indexOperation = 0;             // advanced by every load and start: a stale load is ignored
    int64_t engineRecordCount = 0;
    uint64_t engineRevision = 0;
    std::u16string engineError;
    bool wasReady = false;
    bool forceRefresh = false;
    uint64_t lastRefreshedRevision = 0;
    bool sleeping = false;
    std::u16string lastStatusText;
    std::u16string statusNotice;  // a command's feedback, shown until its timer ends
    HWND pathPopup = nullptr;
    int relaunchAttempts = 0;
    // exclusions.txt was opened for editing; its write time then.
    bool exclusionsOpened = false;
    uint64_t exclusionsWriteTime = 0;

    // Popup.
    NOTIFYICONDATAW trayIcon{};
    bool trayIconAdded = false;  // the shell took it (it may not run yet at logon)
    PopupClickState clicks;
    HICON trayIconImage = nullptr;  // the small icon at the DPI, destroyed with the tray icon
    HWND focusBeforeDeactivate = nullptr;
    bool cornerPreferenceRequested = false;  // DWM was asked for rounded corners
    bool cornersByDwm = false;               // and draws them; else the window region does

    // Search client.
    std::vector<ResultRow> rows;
    std::atomic<uint64_t> resultGeneration{0};
    bool searching = false;
    bool rowsCapped = false;     // the engine's answer stopped at its row limit
    bool rowsAreGuesses = false;  // the query matched nothing: the rows answer it as a fuzzy term
    std::u16string rowsQuery;    // the text whose answer the rows show
    bool renameRequested = false;  // only F2 and the menu start a label edit
    std::atomic<uint64_t> latestRequestId{0};
    bool cacheValid = false;
    uint64_t cachedRevision = 0;
    std::u16string cachedQuery;
    std::vector<ResultRow> cachedRows;
    ClientTiming cachedTiming;
    uint32_t cachedMask = 0;     // the engine's category mask of that answer
    bool cachedCapped = false;

    // Details of visible rows.
    std::atomic<bool> detailsBusy{false};
    std::atomic<bool> detailsPending{false};
};

SearchWindow& searchWindow();

// Window class and creation (start-up and the tests).
bool registerSearchWindowClass(HINSTANCE instance, const wchar_t* className);
HWND createSearchWindow(HINSTANCE instance, const wchar_t* className, const wchar_t* title, int dpi);
LRESULT CALLBACK searchWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int runMessageLoop(HINSTANCE instance, HWND window);
bool translateWindowAccelerator(HWND window, HACCEL accelerators, MSG& message);
// Accelerators, then the dialog keys (Tab, Escape) of the window; true when
// the message was handled and must not be dispatched again.
bool preTranslateWindowMessage(HWND window, HACCEL accelerators, MSG& message);
void applyCommandLineOptions(SearchWindow& w);

// Controls, fonts and layout.
int windowDpi(const SearchWindow& w);
int scaled(const SearchWindow& w, int dipValue);
void createFonts(SearchWindow& w);
void applyFonts(SearchWindow& w);
void createControls(SearchWindow& w);
void layoutWindow(SearchWindow& w);
void layoutFooter(SearchWindow& w);
void updateClearButton(SearchWindow& w);
void updateListScrollBars(SearchWindow& w);
void toggleCategory(SearchWindow& w, int index);
void fitCategoryFont(SearchWindow& w);
LRESULT CALLBACK ownerButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);
void selectDetailKind(SearchWindow& w, int kind);
void destroyFonts(SearchWindow& w);

// Painting.
void paintWindow(SearchWindow& w);
// The whole client area into dc (WM_PAINT, and tests that render into a bitmap).
void paintWindowInto(SearchWindow& w, HDC dc);
void drawSegment(HDC dc, const RECT& rect, COLORREF fill, int radius, bool roundLeft, bool roundRight, bool divider);
bool drawOwnerItem(SearchWindow& w, const DRAWITEMSTRUCT& item);
LRESULT controlColor(SearchWindow& w, UINT message, HDC dc, HWND control);

// Tray and popup.
void addTrayIcon(SearchWindow& w);
void removeTrayIcon(SearchWindow& w);
// Adds the icon when the shell did not take it before (or was restarted).
void retryTrayIcon(SearchWindow& w);
LRESULT onTrayEvent(SearchWindow& w, LPARAM lParam);
bool togglePopup(SearchWindow& w);
void showPopup(SearchWindow& w);
void hidePopup(SearchWindow& w);
// activated: the window taking the focus (may be null or another process's).
void onDeactivate(SearchWindow& w, HWND activated);
void onActivate(SearchWindow& w);
// After a window of the popup's own (a question, an error box, About) has
// closed: the shown popup takes the focus back.
void regainFocus(SearchWindow& w);
void keepPopupOpen(SearchWindow& w);
Rect anchorRect(const SearchWindow& w);

// Index status, scope and sleep.
void readEngineState(SearchWindow& w);
void loadIndex(SearchWindow& w);
void startIndexing(SearchWindow& w, bool keepRows);
void pollIndex(SearchWindow& w);
void onIndexState(SearchWindow& w);
void updateStatus(SearchWindow& w, size_t matches);
void updateReindexButton(SearchWindow& w);
void sleepIndex(SearchWindow& w);
void wakeIndex(SearchWindow& w);
void refreshScopeLabel(SearchWindow& w);
void chooseWholeComputer(SearchWindow& w);
void chooseFolder(SearchWindow& w);
void rebuildIndex(SearchWindow& w);
void onIndexLoaded(SearchWindow& w, bool loaded, uint64_t operation);
void postIndexState(SearchWindow& w);
void destroyPathPopup(SearchWindow& w);
// exclusions.txt in the user's editor (created with a comment header when
// missing); when the popup next shows after it changed, the index reloads.
void openExclusionsFile(SearchWindow& w);
void applyEditedExclusions(SearchWindow& w);
LRESULT CALLBACK scopeLabelProc(HWND label, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);

// Search client.
void RefreshResults(SearchWindow& w);
void resetSearchCache(SearchWindow& w);
void onSearchResults(SearchWindow& w, LPARAM batch);
// Shows fresh rows as the answer to text: an answer to the text already shown
// keeps the selected item and the top row (by path) and the loaded details.
void showRows(SearchWindow& w, const std::u16string& text, std::vector<ResultRow> fresh, RefreshTiming& timing);
// Brings the list's items in line with rows, changing only what differs, and
// puts the selection and the top row at place.
void fillResultList(SearchWindow& w, RefreshTiming& timing, const ListPlace& place = {});
// The list's selection and top row now.
ListPlace currentListPlace(const SearchWindow& w);

// Result list.
void drawRow(SearchWindow& w, const DRAWITEMSTRUCT& item);
void requestVisibleDetails(SearchWindow& w);
void applyDetails(SearchWindow& w, LPARAM batch);
// At the selected row; cursor: where a right click happened (none from the keyboard).
void showItemMenu(SearchWindow& w, const POINT* cursor);
int selectedRow(const SearchWindow& w);
void selectRow(SearchWindow& w, int index);
void moveListSelection(SearchWindow& w, SelectionMove move);
LRESULT onListNotify(SearchWindow& w, NMHDR* header, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK resultListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);

// Item commands.
bool openItem(SearchWindow& w);
bool revealItem(SearchWindow& w);
void copyItemPath(SearchWindow& w);
void startRename(SearchWindow& w);
bool renameItem(SearchWindow& w, int index, const wchar_t* text);
bool deleteItem(SearchWindow& w);

// About box.
INT_PTR CALLBACK aboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void showAboutBox(SearchWindow& w);
