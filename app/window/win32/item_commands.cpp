// What the user can do with one result: open, reveal, copy its path, rename
// and move it to the Recycle Bin.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include "app/main/win32/wide_text.h"
#include "app/window/item_rules.h"
#include "app/window/win32/search_memory.h"
#include "app/window/win32/search_window.h"
#include "base/utf_text.h"
#include "include/kestrion.h"

namespace {

bool shellOpen(const wchar_t* file, const wchar_t* parameters) {
    const HINSTANCE result = ShellExecuteW(nullptr, L"open", file, parameters, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
}

// The list moves and sizes its edit box as the text grows; the box stays
// over the name line (the rectangle is the subclass's data).
LRESULT CALLBACK renameBoxProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data) {
    auto* place = reinterpret_cast<Rect*>(data);
    if (message == WM_WINDOWPOSCHANGING) {
        auto* position = reinterpret_cast<WINDOWPOS*>(lParam);
        position->x = place->left;
        position->y = place->top;
        position->cx = place->width();
        position->cy = place->height();
        position->flags &= ~static_cast<UINT>(SWP_NOMOVE | SWP_NOSIZE);
    } else if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(edit, renameBoxProc, id);
        delete place;
    }
    return DefSubclassProc(edit, message, wParam, lParam);
}

// The box over the row's name in the row's font, with the name selected
// without its extension.
void placeRenameBox(SearchWindow& w, HWND edit, int index) {
    if (w.mainFont) SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(w.mainFont), FALSE);
    SendMessageW(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(0, 0));
    int textHeight = scaled(w, 18);
    if (HDC dc = GetDC(edit)) {
        HGDIOBJ previous = w.mainFont ? SelectObject(dc, w.mainFont) : nullptr;
        TEXTMETRICW metrics{};
        if (GetTextMetricsW(dc, &metrics)) textHeight = metrics.tmHeight;
        if (previous) SelectObject(dc, previous);
        ReleaseDC(edit, dc);
    }
    // Where the edit draws its first character, from its outer corner: its
    // frame and whatever spacing the edit control keeps inside it.
    RECT outer{};
    GetWindowRect(edit, &outer);
    POINT text{};
    MapWindowPoints(edit, nullptr, &text, 1);
    const LRESULT first = SendMessageW(edit, EM_POSFROMCHAR, 0, 0);
    Point inset{static_cast<int>(text.x - outer.left), static_cast<int>(text.y - outer.top)};
    if (first != -1) {
        inset.x += static_cast<short>(LOWORD(first));
        inset.y += static_cast<short>(HIWORD(first));
    }
    RECT item{LVIR_BOUNDS, 0, 0, 0};
    if (!SendMessageW(w.resultList, LVM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&item))) return;
    auto* place = new Rect(renameBoxRect({item.left, item.top, item.right, item.bottom}, windowDpi(w), textHeight, inset));
    if (!SetWindowSubclass(edit, renameBoxProc, 1, reinterpret_cast<DWORD_PTR>(place))) {
        delete place;
        return;
    }
    SetWindowPos(edit, nullptr, place->left, place->top, place->width(), place->height(), SWP_NOZORDER | SWP_NOACTIVATE);
    const ResultRow& row = w.rows[index];
    SendMessageW(edit, EM_SETSEL, 0, static_cast<LPARAM>(renameSelectionEnd(row.name, row.isDirectory)));
}

}  // namespace

bool openItem(SearchWindow& w) {
    const int index = selectedRow(w);
    if (index < 0) return false;
    if (!shellOpen(wide(w.rows[index].fullPath), nullptr)) return false;
    // A topmost popup would stand over the program just opened, as after Reveal.
    hidePopup(w);
    return true;
}

bool revealItem(SearchWindow& w) {
    const int index = selectedRow(w);
    if (index < 0) return false;
    const ResultRow& row = w.rows[index];
    // The row's folder flag decides: Explorer opens a folder itself and shows
    // a file selected in its parent.
    const std::u16string parameters = revealParameters(row.fullPath, row.isDirectory);
    return shellOpen(L"explorer.exe", wide(parameters));
}

void copyItemPath(SearchWindow& w) {
    const int index = selectedRow(w);
    if (index < 0) return;
    const std::u16string& path = w.rows[index].fullPath;
    bool copied = false;
    if (OpenClipboard(w.window)) {
        EmptyClipboard();
        const size_t bytes = (path.size() + 1) * sizeof(char16_t);
        if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
            if (void* target = GlobalLock(memory)) {
                memcpy(target, path.c_str(), bytes);
                GlobalUnlock(memory);
                // The clipboard owns the memory from here on.
                copied = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
                if (!copied) GlobalFree(memory);
            } else {
                GlobalFree(memory);
            }
        }
        CloseClipboard();
    }
    // Nothing on screen changes otherwise: the status line says what happened.
    w.statusNotice = copied ? u"Path copied" : u"The clipboard is busy: nothing copied";
    updateStatus(w, w.rows.size());
    SetTimer(w.window, TIMER_STATUS_NOTICE, statusNoticeMs, nullptr);
}

void startRename(SearchWindow& w) {
    if (!w.resultList) return;
    const int index =
        static_cast<int>(SendMessageW(w.resultList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (index < 0) return;
    // The list must have the focus when the edit starts; taking it away later
    // would end the edit at once.
    SetFocus(w.resultList);
    w.renameRequested = true;
    HWND edit = reinterpret_cast<HWND>(SendMessageW(w.resultList, LVM_EDITLABELW, index, 0));
    w.renameRequested = false;
    if (edit && static_cast<size_t>(index) < w.rows.size()) placeRenameBox(w, edit, index);
    SetTimer(w.window, TIMER_FOCUS_LIST, focusListMs, nullptr);
}

bool renameItem(SearchWindow& w, int index, const wchar_t* text) {
    if (index < 0 || static_cast<size_t>(index) >= w.rows.size() || !text) return false;
    const ResultRow& row = w.rows[index];
    std::u16string newName;
    switch (checkNewName(fromWide(text), row.name, newName)) {
        case RenameCheck::Empty:
        case RenameCheck::Unchanged:
            return false;
        case RenameCheck::InvalidCharacters:
            MessageBoxW(w.window, L"The new name contains invalid filename characters.", L"Rename result",
                        MB_OK | MB_ICONERROR);
            regainFocus(w);
            return false;
        case RenameCheck::Accepted:
            break;
    }
    const std::u16string target = renamedPath(row.fullPath, newName);
    if (!MoveFileExW(wide(row.fullPath), wide(target), MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
        MessageBoxW(w.window, L"Unable to rename the selected item.", L"Rename result", MB_OK | MB_ICONERROR);
        regainFocus(w);
        return false;
    }
    // The index learns the new name from the change journal or the folder
    // watcher, later; until then the rows show it already (those below a
    // renamed folder too), every command acts on the renamed item, and every
    // later answer passes through the rename (app/window/renamed_items.h).
    const RenamedItem renamed{row.fullPath, target, row.isDirectory};
    applyRename(w.rows, renamed);
    applyRename(w.cachedRows, renamed);
    rememberRename(searchMemory().renamed, renamed);
    if (w.resultList) {
        LVITEMW item{};
        item.iSubItem = 0;
        item.pszText = const_cast<wchar_t*>(wide(w.rows[index].name));
        SendMessageW(w.resultList, LVM_SETITEMTEXTW, index, reinterpret_cast<LPARAM>(&item));
        InvalidateRect(w.resultList, nullptr, FALSE);
    }
    return true;
}

bool deleteItem(SearchWindow& w) {
    const int index = selectedRow(w);
    if (!w.resultList || index < 0) return false;
    const ResultRow row = w.rows[index];
    const std::u16string question = deleteQuestion(row.name);
    const int answer = MessageBoxW(w.window, wide(question), L"Delete result", MB_YESNO | MB_ICONQUESTION);
    regainFocus(w);
    if (answer != IDYES) return false;
    const bool deleted = zent_delete_path(wideToUtf8(row.fullPath).c_str(), true);
    if (deleted) {
        resetSearchCache(w);
        RefreshResults(w);
    }
    return deleted;
}
