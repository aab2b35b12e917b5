// The About box: a white header with the logo and the product name, the
// version and publisher lines, and OK.
#include "app/main/resource_ids.h"
#include "app/window/about_layout.h"
#include "app/window/win32/icon_calls.h"
#include "app/window/win32/palette.h"
#include "app/window/win32/search_window.h"

namespace {

// Live only while the dialog is open.
HFONT titleFont = nullptr;
HBRUSH whiteBrush = nullptr;

int dialogDpi(HWND dialog) {
    return effectiveDpi(static_cast<int>(GetDpiForWindow(dialog)), searchWindow().dpi);
}

// Centred on the popup, or on the work area when the popup is hidden (it may
// never have been shown, and its place then means nothing).
void placeDialog(HWND dialog) {
    RECT box{};
    GetWindowRect(dialog, &box);
    const SearchWindow& w = searchWindow();
    RECT popupRect{};
    // All three must hold before popupRect is used; otherwise placeAboutBox gets a null popup.
    const bool onPopup = w.window && IsWindowVisible(w.window) && GetWindowRect(w.window, &popupRect);
    const Rect popup{popupRect.left, popupRect.top, popupRect.right, popupRect.bottom};
    RECT workRect{};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    // The popup's monitor when it is visible, else the one the dialog was created on, so that the
    // box opens where the user is working.
    HMONITOR nearest = MonitorFromWindow(onPopup ? w.window : dialog, MONITOR_DEFAULTTOPRIMARY);
    // rcWork leaves out the taskbar. Without monitor data the primary monitor's work area serves
    // instead.
    if (nearest && GetMonitorInfoW(nearest, &monitor)) workRect = monitor.rcWork;
    else SystemParametersInfoW(SPI_GETWORKAREA, 0, &workRect, 0);
    const Point at = placeAboutBox(onPopup ? &popup : nullptr,
                                   Rect{workRect.left, workRect.top, workRect.right, workRect.bottom},
                                   box.right - box.left, box.bottom - box.top);
    SetWindowPos(dialog, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Measures before it places: the widest text line goes into layoutAbout, whose rectangles then
// move the lines and the OK button, and the dialog itself is positioned last. The brush and the
// title font made here serve paintHeader until WM_DESTROY deletes them.
void initDialog(HWND dialog) {
    if (!whiteBrush) whiteBrush = CreateSolidBrush(palette::white);
    if (!titleFont) {
        HDC dc = GetDC(dialog);
        const int pixelsPerInch = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
        if (dc) ReleaseDC(dialog, dc);
        // 18 points are 24 pixels at 96 per inch and 36 at 144. The minus sign asks for that
        // height of the characters themselves, without the internal leading.
        titleFont = CreateFontW(-MulDiv(18, pixelsPerInch, 72), 0, 0, 0, FW_SEMIBOLD, FALSE, FALSE, FALSE,
                                DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, FF_SWISS,
                                L"Segoe UI");
    }
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(dialog, GWLP_HINSTANCE));
    // LoadIconW gives a shared icon, which must not be destroyed.
    HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_APPLICATION_ICON));
    SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    // Loaded before the first paint, where paintHeader uses the application icon if there is still
    // no logo.
    if (!logoIconIfLoaded()) loadIconSet();

    RECT client{};
    GetClientRect(dialog, &client);
    const int dpi = dialogDpi(dialog);
    int widest = 0;
    if (HDC dc = GetDC(dialog)) {
        // Relies on the ids from IDC_ABOUT_NAME to IDC_ABOUT_LINE3 being consecutive, as does the
        // loop below that adds i to the first.
        for (int id = IDC_ABOUT_NAME; id <= IDC_ABOUT_LINE3; ++id) {
            HWND line = GetDlgItem(dialog, id);
            wchar_t text[256] = {};
            if (!line || GetWindowTextW(line, text, 256) <= 0) continue;
            // A fresh device context does not carry the control's font, so the font is fetched and
            // selected; otherwise the width would not be that of the text on screen.
            HFONT font = reinterpret_cast<HFONT>(SendMessageW(line, WM_GETFONT, 0, 0));
            HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
            SIZE size{};
            if (GetTextExtentPoint32W(dc, text, lstrlenW(text), &size)) widest = std::max(widest, static_cast<int>(size.cx));
            if (previous) SelectObject(dc, previous);
        }
        ReleaseDC(dialog, dc);
    }
    // A client rectangle starts at 0, 0, so right and bottom are its width and height.
    const AboutLayout layout = layoutAbout(client.right, client.bottom, dpi, widest);
    for (int i = 0; i < aboutLineCount; ++i) {
        if (HWND line = GetDlgItem(dialog, IDC_ABOUT_NAME + i)) {
            const Rect& r = layout.lines[i];
            MoveWindow(line, r.left, r.top, r.width(), r.height(), TRUE);
        }
    }
    if (HWND ok = GetDlgItem(dialog, IDOK)) {
        const Rect& r = layout.okButton;
        MoveWindow(ok, r.left, r.top, r.width(), r.height(), TRUE);
    }
    placeDialog(dialog);
    InvalidateRect(dialog, nullptr, TRUE);
}

// Paints just the white band with the logo and the name. The lines below it are controls that draw
// themselves.
void paintHeader(HWND dialog) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(dialog, &paint);
    if (!dc) return;
    RECT client{};
    GetClientRect(dialog, &client);
    const int dpi = dialogDpi(dialog);
    const int header = dip(aboutHeaderDip, dpi);
    const RECT band{client.left, client.top, client.right, client.top + header};
    FillRect(dc, &band, whiteBrush ? whiteBrush : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // Selected before the measuring below, so that the measured width is that of the name as
    // drawn.
    HGDIOBJ previous = titleFont ? SelectObject(dc, titleFont) : nullptr;
    RECT measured{0, 0, 0, 0};
    // DT_CALCRECT only fills in the rectangle and draws nothing.
    DrawTextW(dc, L"Kestrion", 8, &measured, DT_CALCRECT | DT_SINGLELINE | DT_VCENTER);
    const AboutHeader place = placeAboutHeader(client.right - client.left, dpi, measured.right - measured.left);
    const RECT logo{client.left + place.logo.left, client.top + place.logo.top, client.left + place.logo.right,
                    client.top + place.logo.bottom};
    if (const VectorIcon* icon = logoIconIfLoaded()) {
        drawVectorIcon(dc, logo, icon, std::nullopt, std::nullopt);
    } else {
        HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(dialog, GWLP_HINSTANCE));
        // Loaded at the exact size of the logo's place. Without LR_SHARED the icon belongs to this
        // code, hence the DestroyIcon after drawing.
        HICON appIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_APPLICATION_ICON), IMAGE_ICON,
                                                      place.logo.width(), place.logo.height(), 0));
        if (appIcon) {
            DrawIconEx(dc, logo.left, logo.top, appIcon, place.logo.width(), place.logo.height(), 0, nullptr, DI_NORMAL);
            DestroyIcon(appIcon);
        }
    }
    RECT name{client.left + place.nameLeft, client.top, client.left + place.nameLeft + place.nameWidth,
              client.top + header};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, palette::aboutTitle);
    DrawTextW(dc, L"Kestrion", 8, &name, DT_SINGLELINE | DT_VCENTER);
    // The title font must not stay selected in a device context, since WM_DESTROY deletes it.
    if (previous) SelectObject(dc, previous);
    EndPaint(dialog, &paint);
}

}  // namespace

INT_PTR CALLBACK aboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            initDialog(dialog);
            // TRUE lets the system give the focus to the first control that can take it.
            return TRUE;
        case WM_PAINT:
            paintHeader(dialog);
            return TRUE;
        case WM_CTLCOLORSTATIC:
            SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
            SetTextColor(reinterpret_cast<HDC>(wParam), RGB(0, 0, 0));
            // The returned brush fills the background behind the transparent text. It belongs to
            // the system and is not deleted.
            return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
        case WM_COMMAND:
            // IDCANCEL also comes from Esc and from the close button in the title bar.
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
        case WM_DESTROY:
            if (titleFont) DeleteObject(titleFont);
            if (whiteBrush) DeleteObject(whiteBrush);
            // Back to null, because initDialog creates the font and the brush only when there is
            // none; the next opening then makes new ones.
            titleFont = nullptr;
            whiteBrush = nullptr;
            return TRUE;
        default:
            (void)lParam;
            return FALSE;
    }
}

void showAboutBox(SearchWindow& w) {
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(w.window, GWLP_HINSTANCE));
    // Returns only after EndDialog, so the focus is taken back once the box is gone.
    DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_ABOUT), w.window, aboutDialogProc, 0);
    regainFocus(w);
}
