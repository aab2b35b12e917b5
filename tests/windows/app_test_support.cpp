/*
 * Wraps the Win32 calls shared by the window and program tests, so a test body deals in pixels,
 * registry values and window handles. Pixel checks go through Canvas, which reads its bitmap's
 * memory directly, while pictures for people are written by GDI+, which sharedSearchWindow starts.
 * That function also records its window in a variable of this file, where pumpMessages finds it to
 * offer the window each message before normal dispatch. The registry helpers work below
 * HKEY_CURRENT_USER.
 */
#include "tests/windows/app_test_support.h"

#include <commctrl.h>
#include <objidl.h>

#include <algorithm>
using std::max;
using std::min;
#include <gdiplus.h>

#include "app/main/win32/app_state.h"
#include "app/window/win32/search_window.h"
#include "tests/support/win32/wine_drive.h"

namespace apptest {

bool runUnixShell(const std::string& command) { return winedrive::runUnixShell(command); }

std::string unixPath(const std::wstring& windowsPath) { return winedrive::unixPath(windowsPath); }

bool mapDrive(wchar_t letter, const std::wstring& windowsFolder) { return winedrive::mapDrive(letter, windowsFolder); }

void unmapDrive(wchar_t letter) { winedrive::unmapDrive(letter); }

Canvas::Canvas(int width, int height) : width_(width) {
    BITMAPINFO info{};
    // The negative height puts the top row first in memory, and 32-bit pixels leave no padding at
    // the row ends. So at() can index plainly: with width 10, pixel (3, 2) is bits_[23].
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    previous_ = SelectObject(dc_, bitmap_);
}

Canvas::~Canvas() {
    // A bitmap can't be deleted while a DC holds it, so the DC gets its first bitmap back before
    // both go.
    SelectObject(dc_, previous_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
}

COLORREF Canvas::at(int x, int y) const {
    // GDI batches its drawing; without the flush, a direct read of bits_ could miss the last
    // calls. The caller keeps x and y inside the bitmap.
    GdiFlush();
    const uint32_t pixel = bits_[y * width_ + x];
    // The bitmap stores 0x00RRGGBB but a COLORREF is 0x00BBGGRR: 0x00112233 in memory comes back
    // as 0x00332211.
    return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

// The right and bottom edges are exclusive, so an empty area holds no colour.
bool Canvas::holds(const RECT& area, COLORREF colour) const {
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            if (at(x, y) == colour) return true;
        }
    }
    return false;
}

void Canvas::grabScreen(const RECT& area) {
    HDC screen = GetDC(nullptr);
    // The area's top-left corner lands at (0, 0), so later at() calls count from the area, not
    // from the screen.
    BitBlt(dc_, 0, 0, area.right - area.left, area.bottom - area.top, screen, area.left, area.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
}

std::vector<uint32_t> screenPixels(const RECT& area) {
    const int width = area.right - area.left, height = area.bottom - area.top;
    std::vector<uint32_t> pixels;
    // An empty or inverted area ends here, before a Canvas of that size is made.
    if (width <= 0 || height <= 0) return pixels;
    Canvas canvas(width, height);
    canvas.grabScreen(area);
    pixels.reserve(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const COLORREF c = canvas.at(x, y);
            // Back from COLORREF to 0x00RRGGBB, so blue is in the low byte whatever order GDI
            // uses.
            pixels.push_back((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
        }
    }
    return pixels;
}

bool saveScreenshotTo(const std::wstring& file, const RECT& area) {
    // Read back from the screen on the Windows side and written with GDI+'s
    // PNG encoder (GDI+ is started with the window).
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (width <= 0 || height <= 0) return false;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    const bool copied = BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY) != FALSE;
    // GDI+ must not be handed a bitmap that is still selected into a DC, so it is taken out before
    // the image is made from it.
    SelectObject(memory, previous);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    bool saved = false;
    Gdiplus::GpBitmap* image = nullptr;
    if (copied && Gdiplus::DllExports::GdipCreateBitmapFromHBITMAP(bitmap, nullptr, &image) == Gdiplus::Ok) {
        const CLSID pngEncoder = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
        saved = Gdiplus::DllExports::GdipSaveImageToFile(image, file.c_str(), &pngEncoder, nullptr) == Gdiplus::Ok;
        Gdiplus::DllExports::GdipDisposeImage(image);
    }
    DeleteObject(bitmap);
    return saved;
}

bool saveScreenshot(const std::string& name) {
    const std::wstring folder = programFolder() + L"\\screenshots";
    // Fails harmlessly when the folder is already there, so the result is ignored.
    CreateDirectoryW(folder.c_str(), nullptr);
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // Each char is widened by itself, so name has to be plain ASCII.
    return saveScreenshotTo(folder + L"\\" + std::wstring(name.begin(), name.end()) + L".png", screen);
}

SavedRegistryValue::SavedRegistryValue(const wchar_t* key, const wchar_t* name) : key_(key), name_(name) {
    DWORD size = 0;
    // This first call only asks for type and size. RRF_NOEXPAND keeps a REG_EXPAND_SZ value as
    // written; otherwise its variables would be expanded and the expanded text put back later.
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY | RRF_NOEXPAND, &type_, nullptr, &size) == ERROR_SUCCESS) {
        data_.resize(size);
        existed_ = RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY | RRF_NOEXPAND, &type_, data_.data(), &size) ==
                   ERROR_SUCCESS;
        // The size query can report more than the read delivers, so the buffer is cut to the bytes
        // really read.
        data_.resize(size);
    }
}

SavedRegistryValue::~SavedRegistryValue() {
    if (existed_) {
        HKEY key = nullptr;
        // Opens the key or creates it again, so the value returns even when the test removed the
        // whole key.
        if (RegCreateKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) ==
            ERROR_SUCCESS) {
            RegSetValueExW(key, name_.c_str(), 0, type_, data_.data(), static_cast<DWORD>(data_.size()));
            RegCloseKey(key);
        }
    } else {
        deleteValue(key_.c_str(), name_.c_str());
    }
}

std::optional<DWORD> readDword(const wchar_t* key, const wchar_t* name) {
    DWORD value = 0, size = sizeof(value);
    // A value of another type is refused and looks the same to the caller as a missing one.
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::wstring> readString(const wchar_t* key, const wchar_t* name) {
    wchar_t buffer[2048] = {};
    DWORD size = sizeof(buffer);
    // The buffer takes 2047 characters and the terminator; a longer string fails and gives
    // nullopt, not a cut text.
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(buffer);
}

void deleteValue(const wchar_t* key, const wchar_t* name) { RegDeleteKeyValueW(HKEY_CURRENT_USER, key, name); }

void writeDword(const wchar_t* key, const wchar_t* name, DWORD value) {
    RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_DWORD, &value, sizeof(value));
}

namespace {

// Null until sharedSearchWindow has run; until then pumpMessages dispatches everything plainly.
HWND searchWindowOfThisProcess = nullptr;

}  // namespace

// The queue is emptied before done is asked, so done sees the effect of the messages. With ms at 0
// the loop never runs and done isn't called, so a caller that needs a final answer asks again
// itself.
void pumpMessages(DWORD ms, const std::function<bool()>& done) {
    const ULONGLONG deadline = GetTickCount64() + ms;
    while (GetTickCount64() < deadline) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // As the program's own loop does: Tab, Escape and Enter of the window.
            if (searchWindowOfThisProcess && preTranslateWindowMessage(searchWindowOfThisProcess, nullptr, message)) {
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (done && done()) return;
        // Sleeps until a message comes, but at most 10 ms, so that a condition changed by another
        // process or thread is noticed without any message here.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

HWND findProcessWindow(DWORD processId) {
    struct Search {
        DWORD processId;
        HWND found;
    } search{processId, nullptr};
    // The lambda captures nothing because EnumWindows takes a plain function pointer; its state
    // travels through LPARAM. Returning TRUE goes on to the next window, FALSE stops at the match.
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (owner != s->processId || lstrcmpW(name, L"Kestrion") != 0) return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND sharedSearchWindow() {
    // The static makes this run once, and a failure is remembered too: later calls return the same
    // null. The window belongs to the thread of the first call, so that thread has to pump its
    // messages.
    static HWND window = [] {
        AppState& app = appState();
        app.instance = GetModuleHandleW(nullptr);
        OleInitialize(nullptr);
        Gdiplus::GdiplusStartupInput input;
        if (Gdiplus::GdiplusStartup(&app.gdiplusToken, &input, nullptr) != Gdiplus::Ok) app.gdiplusToken = 0;
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
        LoadStringW(app.instance, 103, app.title, 100);
        LoadStringW(app.instance, 109, app.windowClass, 100);
        if (!registerSearchWindowClass(app.instance, app.windowClass)) return HWND{};
        return createSearchWindow(app.instance, app.windowClass, app.title, 96);
    }();
    searchWindowOfThisProcess = window;
    return window;
}

std::wstring programFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    // Cuts at the last backslash and drops it: C:\\out\\a.exe gives C:\\out, so callers add their
    // own separator.
    return folder.substr(0, folder.rfind(L'\\'));
}

std::wstring screenshotFile(const std::wstring& name) {
    wchar_t flag[4] = {};
    // On success the call returns the length without the terminator, so only the exact text 1
    // passes: an unset variable gives 0 and the text 10 gives 2.
    if (GetEnvironmentVariableW(L"KESTRION_DOCS_SCREENSHOTS", flag, 4) == 1 && flag[0] == L'1') {
        return programFolder() + L"\\..\\..\\docs\\" + name;
    }
    const std::wstring folder = programFolder() + L"\\screenshots";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\" + name;
}

}  // namespace apptest
