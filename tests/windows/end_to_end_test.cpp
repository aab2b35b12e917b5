// kestrion.exe end to end under Wine: a drive of its own, a private cache
// folder, the popup shown through the tray callback, a query typed into the
// search box, the category filter, Copy path, Rename, Delete, the status line
// and the About box, driven from this process as a user's clicks would be.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/main/resource_ids.h"
#include "app/main/win32/settings.h"
#include "app/window/win32/search_window.h"
#include "engine/cache/index_cache.h"
#include "tests/support/indexing_session.h"
#include "tests/windows/app_test_support.h"

namespace {

using namespace apptest;

std::wstring textOf(HWND window) {
    wchar_t text[512] = {};
    SendMessageW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text));
    return text;
}

// Memory in the other process, for the list-view messages that carry pointers.
class RemoteMemory {
public:
    RemoteMemory(HANDLE process, size_t size) : process_(process) {
        address_ = VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    }
    ~RemoteMemory() {
        if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    }
    RemoteMemory(const RemoteMemory&) = delete;
    RemoteMemory& operator=(const RemoteMemory&) = delete;
    void* at(size_t offset = 0) const { return static_cast<char*>(address_) + offset; }
    void write(const void* data, size_t size, size_t offset = 0) const {
        WriteProcessMemory(process_, at(offset), data, size, nullptr);
    }
    void read(void* data, size_t size, size_t offset = 0) const {
        ReadProcessMemory(process_, at(offset), data, size, nullptr);
    }

private:
    HANDLE process_;
    void* address_ = nullptr;
};

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        root_ = std::wstring(temp) + L"Kestrion End To End";
        tree_ = root_ + L"\\tree";
        cache_ = root_ + L"\\appdata";
        for (const std::wstring& folder : {root_, tree_, cache_, tree_ + L"\\reports"}) {
            CreateDirectoryW(folder.c_str(), nullptr);
        }
        writeFile(L"report one.txt", 1536);
        writeFile(L"report two.pdf", 10);
        writeFile(L"report song.mp3", 20);
        writeFile(L"old report.md", 30);
        writeFile(L"unrelated.txt", 40);
        ASSERT_TRUE(mapDrive(L'K', tree_));
        writeDword(settingsKeyPath, L"StartWithWindows", 0);
    }

    void TearDown() override {
        if (process_.hProcess) {
            if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 1);
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
        unmapDrive(L'K');
        runUnixShell("rm -rf '" + unixPath(root_) + "'");
    }

    void writeFile(const std::wstring& name, DWORD size) {
        HANDLE file = CreateFileW((tree_ + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        std::vector<char> bytes(size, 'k');
        DWORD written = 0;
        WriteFile(file, bytes.data(), size, &written, nullptr);
        CloseHandle(file);
    }

    bool exists(const std::wstring& name) const {
        return GetFileAttributesW((tree_ + L"\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    // Starts kestrion.exe on drive K: with its cache in a folder of this test.
    HWND start() {
        // Not a first start: the popup stays hidden until the tray shows it.
        writeDword(settingsKeyPath, L"Welcomed", 1);
        std::wstring environment;
        for (const wchar_t* entry = GetEnvironmentStringsW(); *entry; entry += wcslen(entry) + 1) {
            if (_wcsnicmp(entry, L"LOCALAPPDATA=", 13) != 0) environment.append(entry).push_back(L'\0');
        }
        environment.append(L"LOCALAPPDATA=" + cache_).push_back(L'\0');
        environment.push_back(L'\0');
        const std::wstring exe = programFolder() + L"\\kestrion.exe";
        std::wstring line = L"\"" + exe + L"\" --scope-folder=K:\\";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                            environment.data(), nullptr, &startup, &process_)) {
            return nullptr;
        }
        HWND found = nullptr;
        pumpMessages(30000, [&] {
            // Found during its creation, the window may not have its controls yet.
            found = findProcessWindow(process_.dwProcessId);
            return found && GetDlgItem(found, IDC_RESULT_LIST) != nullptr;
        });
        window_ = found;
        return found && GetDlgItem(found, IDC_RESULT_LIST) ? found : nullptr;
    }

    HWND control(int id) const { return GetDlgItem(window_, id); }
    int itemCount() const { return static_cast<int>(SendMessageW(control(IDC_RESULT_LIST), LVM_GETITEMCOUNT, 0, 0)); }
    std::wstring status() const { return textOf(control(IDC_STATUS_LABEL)); }

    std::wstring itemText(int index) const {
        RemoteMemory memory(process_.hProcess, sizeof(LVITEMW) + 1024);
        LVITEMW item{};
        item.iSubItem = 0;
        item.cchTextMax = 500;
        item.pszText = static_cast<wchar_t*>(memory.at(sizeof(LVITEMW)));
        memory.write(&item, sizeof(item));
        const LRESULT length =
            SendMessageW(control(IDC_RESULT_LIST), LVM_GETITEMTEXTW, index, reinterpret_cast<LPARAM>(memory.at()));
        std::wstring text(static_cast<size_t>(std::max<LRESULT>(length, 0)), L'\0');
        memory.read(text.data(), text.size() * sizeof(wchar_t), sizeof(LVITEMW));
        return text;
    }

    std::set<std::wstring> names() const {
        std::set<std::wstring> all;
        for (int i = 0; i < itemCount(); ++i) all.insert(itemText(i));
        return all;
    }

    int indexOf(const std::wstring& name) const {
        for (int i = 0; i < itemCount(); ++i) {
            if (itemText(i) == name) return i;
        }
        return -1;
    }

    void select(int index) const {
        RemoteMemory memory(process_.hProcess, sizeof(LVITEMW));
        LVITEMW item{};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        memory.write(&item, sizeof(item));
        SendMessageW(control(IDC_RESULT_LIST), LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(memory.at()));
    }

    RECT itemScreenRect(int index) const {
        RemoteMemory memory(process_.hProcess, sizeof(RECT));
        RECT r{LVIR_BOUNDS, 0, 0, 0};
        memory.write(&r, sizeof(r));
        SendMessageW(control(IDC_RESULT_LIST), LVM_GETITEMRECT, index, reinterpret_cast<LPARAM>(memory.at()));
        memory.read(&r, sizeof(r));
        MapWindowPoints(control(IDC_RESULT_LIST), nullptr, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    // Waits until the status line and the list agree on the number of matches.
    bool settled(int atLeast, DWORD ms = 20000) {
        return waitFor(ms, [&] {
            const int count = itemCount();
            return count >= atLeast && status() == L"Matches " + std::to_wstring(count);
        });
    }

    static bool waitFor(DWORD ms, const std::function<bool()>& done) {
        bool met = false;
        pumpMessages(ms, [&] { return met = done(); });
        return met || done();
    }

    void click(int id) const {
        SendMessageW(window_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control(id)));
    }

    bool saveWindowShot(const wchar_t* name) const;

    static HWND findDialog(const wchar_t* caption) { return FindWindowW(L"#32770", caption); }

    std::wstring clipboardText() const {
        std::wstring text;
        if (!OpenClipboard(nullptr)) return text;
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
                text = chars;
                GlobalUnlock(data);
            }
        }
        CloseClipboard();
        return text;
    }

    static void key(WORD virtualKey) {
        INPUT input[2] = {};
        input[0].type = input[1].type = INPUT_KEYBOARD;
        input[0].ki.wVk = input[1].ki.wVk = virtualKey;
        input[1].ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(2, input, sizeof(INPUT));
    }

    std::wstring root_, tree_, cache_;
    PROCESS_INFORMATION process_{};
    HWND window_ = nullptr;
    SavedRegistryValue startWithWindows_{settingsKeyPath, L"StartWithWindows"};
    SavedRegistryValue consent_{settingsKeyPath, L"ElevationConsent"};
    SavedRegistryValue runEntry_{runKeyPath, runValueName};
    SavedRegistryValue welcomed_{settingsKeyPath, L"Welcomed"};
};

bool EndToEnd::saveWindowShot(const wchar_t* name) const {
    RECT r{};
    GetWindowRect(window_, &r);
    return saveScreenshotTo(screenshotFile(name), r);
}

TEST_F(EndToEnd, SearchFilterAndItemCommands) {
    ASSERT_TRUE(start()) << "kestrion.exe shows no window";
    HWND box = control(IDC_SEARCH_BOX);
    ASSERT_TRUE(box);

    // The tray callback shows the popup; the index of K: becomes ready.
    PostMessageW(window_, WM_TRAY_CALLBACK, 1, MAKELPARAM(NIN_SELECT, 1));
    ASSERT_TRUE(waitFor(30000, [&] { return status().rfind(L"Matches ", 0) == 0; })) << "status: " << status();
    ASSERT_TRUE(IsWindowVisible(window_));

    // A query typed into the box fills the list after the typing pause.
    SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"report"));
    // The empty box listed the whole scope before; the answer to the query has five.
    ASSERT_TRUE(waitFor(20000, [&] { return itemCount() == 5 && status() == L"Matches 5"; }))
        << "status: " << status() << ", items " << itemCount();
    const std::set<std::wstring> expected = {L"report one.txt", L"report two.pdf", L"report song.mp3",
                                             L"old report.md", L"reports"};
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(status(), L"Matches 5");

    // The Audio toggle filters the rows already there: done when the click
    // returns, with no search in between.
    const int audio = IDC_CATEGORY_FIRST + 1;
    click(audio);
    EXPECT_EQ(itemCount(), 1);
    EXPECT_EQ(itemText(0), L"report song.mp3");
    EXPECT_EQ(status(), L"Matches 1");
    click(audio);
    EXPECT_EQ(itemCount(), 5);

    // The Size kind: a file's second line is blank until the details worker
    // has read its size, then shows text other than its extension.
    const int one = indexOf(L"report one.txt");
    ASSERT_GE(one, 0);
    const RECT row = itemScreenRect(one);
    const RECT secondLine{row.left + 8, row.top + 22, row.left + 120, row.top + 34};
    const std::vector<uint32_t> extensionLine = screenPixels(secondLine);
    const auto inked = [](const std::vector<uint32_t>& pixels) {
        return std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return (p & 0xFF) < 0xA0; });
    };
    ASSERT_TRUE(inked(extensionLine));
    click(IDC_DETAIL_FIRST + 1);
    EXPECT_TRUE(waitFor(5000, [&] {
        const std::vector<uint32_t> sizeLine = screenPixels(secondLine);
        return inked(sizeLine) && sizeLine != extensionLine;
    }));
    // The picture shows a selected row and the mouse over "Search folder".
    select(one);
    RECT folder{};
    GetWindowRect(control(IDC_FOLDER_BUTTON), &folder);
    INPUT move{};
    move.type = INPUT_MOUSE;
    move.mi.dx = MulDiv((folder.left + folder.right) / 2, 65536, GetSystemMetrics(SM_CXSCREEN));
    move.mi.dy = MulDiv((folder.top + folder.bottom) / 2, 65536, GetSystemMetrics(SM_CYSCREEN));
    move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &move, sizeof(INPUT));
    pumpMessages(300);  // the other controls' painting reaches the screen
    EXPECT_TRUE(saveWindowShot(L"popup-results.png"));

    // Copy path.
    select(one);
    SendMessageW(window_, WM_COMMAND, IDM_COPY_PATH, 0);
    EXPECT_EQ(clipboardText(), L"K:\\report one.txt");

    // The context menu at a right click on the row.
    SetForegroundWindow(window_);
    SetCursorPos((row.left + row.right) / 2, (row.top + row.bottom) / 2);
    INPUT rightClick[2] = {};
    rightClick[0].type = rightClick[1].type = INPUT_MOUSE;
    rightClick[0].mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
    rightClick[1].mi.dwFlags = MOUSEEVENTF_RIGHTUP;
    SendInput(2, rightClick, sizeof(INPUT));
    HWND menu = nullptr;
    if (waitFor(5000, [&] { return (menu = FindWindowW(L"#32768", nullptr)) != nullptr; })) {
        pumpMessages(300);
        RECT shot{}, menuRect{};
        GetWindowRect(window_, &shot);
        GetWindowRect(menu, &menuRect);
        // At the row, below it (or above it without room), not over it.
        EXPECT_TRUE(menuRect.top >= row.bottom - 1 || menuRect.bottom <= row.top + 1)
            << "menu " << menuRect.top << ".." << menuRect.bottom << ", row " << row.top << ".." << row.bottom;
        UnionRect(&shot, &shot, &menuRect);
        EXPECT_TRUE(saveScreenshotTo(screenshotFile(L"context-menu.png"), shot));
        key(VK_ESCAPE);
        waitFor(3000, [] { return FindWindowW(L"#32768", nullptr) == nullptr; });
    } else {
        ADD_FAILURE() << "no context menu";
    }

    // Rename in place: the file takes the new name; a Re-Index shows it.
    select(one);
    PostMessageW(window_, WM_COMMAND, IDM_RENAME, 0);
    HWND edit = nullptr;
    ASSERT_TRUE(waitFor(5000, [&] {
        edit = reinterpret_cast<HWND>(SendMessageW(control(IDC_RESULT_LIST), LVM_GETEDITCONTROL, 0, 0));
        return edit != nullptr;
    }));
    pumpMessages(200);  // past the focus timer: the edit must still be open
    ASSERT_EQ(reinterpret_cast<HWND>(SendMessageW(control(IDC_RESULT_LIST), LVM_GETEDITCONTROL, 0, 0)), edit);
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"renamed one.txt"));
    PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 1);
    ASSERT_TRUE(waitFor(5000, [&] { return exists(L"renamed one.txt"); }));
    EXPECT_FALSE(exists(L"report one.txt"));
    click(IDC_REINDEX_BUTTON);
    ASSERT_TRUE(waitFor(30000, [&] { return indexOf(L"report one.txt") < 0 && settled(4, 100); }))
        << "status: " << status();
    EXPECT_EQ(itemCount(), 4);

    // Delete to the Recycle Bin after the question.
    const int two = indexOf(L"report two.pdf");
    ASSERT_GE(two, 0);
    select(two);
    PostMessageW(window_, WM_COMMAND, IDM_DELETE, 0);
    HWND question = nullptr;
    ASSERT_TRUE(waitFor(5000, [&] { return (question = findDialog(L"Delete result")) != nullptr; }));
    EXPECT_EQ(textOf(GetDlgItem(question, 0xFFFF)), L"Move 'report two.pdf' to the Recycle Bin?");
    PostMessageW(question, WM_COMMAND, IDYES, 0);
    ASSERT_TRUE(waitFor(10000, [&] { return !exists(L"report two.pdf"); }));
    ASSERT_TRUE(waitFor(10000, [&] { return indexOf(L"report two.pdf") < 0 && settled(3, 100); }))
        << "status: " << status();
    EXPECT_EQ(status(), L"Matches 3");

    // The About box opens and Escape closes it.
    PostMessageW(window_, WM_COMMAND, IDM_ABOUT, 0);
    HWND about = nullptr;
    ASSERT_TRUE(waitFor(5000, [&] { return (about = findDialog(L"About Kestrion")) != nullptr; }));
    pumpMessages(300);
    // The client area: without a window manager the caption stays unpainted.
    RECT aboutRect{};
    GetClientRect(about, &aboutRect);
    MapWindowPoints(about, nullptr, reinterpret_cast<POINT*>(&aboutRect), 2);
    EXPECT_TRUE(saveScreenshotTo(screenshotFile(L"about.png"), aboutRect));
    SetForegroundWindow(about);
    PostMessageW(GetDlgItem(about, IDOK), WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_TRUE(waitFor(5000, [] { return findDialog(L"About Kestrion") == nullptr; }));

    // Exit ends the process with 0.
    PostMessageW(window_, WM_COMMAND, IDM_EXIT, 0);
    ASSERT_EQ(WaitForSingleObject(process_.hProcess, 20000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(process_.hProcess, &code);
    EXPECT_EQ(code, 0u);
}

// The index follows the disk through the popup: a file made on disk appears,
// one renamed and one deleted from the popup show so without a Re-Index, the
// deleted one stays gone after the popup slept and woke, and a change after
// the wake is in the cache once Exit has ended the program.
TEST_F(EndToEnd, LiveChangesReachThePopupAndOutliveSleepAndExit) {
    ASSERT_TRUE(start()) << "kestrion.exe shows no window";
    PostMessageW(window_, WM_TRAY_CALLBACK, 1, MAKELPARAM(NIN_SELECT, 1));
    ASSERT_TRUE(waitFor(30000, [&] { return status().rfind(L"Matches ", 0) == 0; })) << "status: " << status();
    SendMessageW(control(IDC_SEARCH_BOX), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"live"));
    ASSERT_TRUE(waitFor(10000, [&] { return status() == L"Matches 0"; })) << "status: " << status();

    writeFile(L"live created.txt", 5);
    ASSERT_TRUE(waitFor(20000, [&] { return indexOf(L"live created.txt") >= 0; })) << "status: " << status();

    select(indexOf(L"live created.txt"));
    PostMessageW(window_, WM_COMMAND, IDM_RENAME, 0);
    HWND edit = nullptr;
    ASSERT_TRUE(waitFor(5000, [&] {
        edit = reinterpret_cast<HWND>(SendMessageW(control(IDC_RESULT_LIST), LVM_GETEDITCONTROL, 0, 0));
        return edit != nullptr;
    }));
    pumpMessages(200);
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"live renamed.txt"));
    PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_TRUE(waitFor(20000, [&] { return indexOf(L"live renamed.txt") >= 0 && indexOf(L"live created.txt") < 0; }))
        << "status: " << status();

    writeFile(L"live doomed.txt", 5);
    ASSERT_TRUE(waitFor(20000, [&] { return indexOf(L"live doomed.txt") >= 0; })) << "status: " << status();
    select(indexOf(L"live doomed.txt"));
    PostMessageW(window_, WM_COMMAND, IDM_DELETE, 0);
    HWND question = nullptr;
    ASSERT_TRUE(waitFor(5000, [&] { return (question = findDialog(L"Delete result")) != nullptr; }));
    PostMessageW(question, WM_COMMAND, IDYES, 0);
    ASSERT_TRUE(waitFor(10000, [&] { return !exists(L"live doomed.txt"); }));
    ASSERT_TRUE(waitFor(10000, [&] { return indexOf(L"live doomed.txt") < 0; }));

    // Hidden, then the sleep timer: the index is unloaded (and saved).
    PostMessageW(window_, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(waitFor(5000, [&] { return !IsWindowVisible(window_); }));
    PostMessageW(window_, WM_TIMER, TIMER_SLEEP, 0);
    ASSERT_TRUE(waitFor(10000, [&] { return status() == L"Sleeping..."; })) << "status: " << status();

    // Shown again: the cache is loaded and the query runs on it.
    PostMessageW(window_, WM_TRAY_CALLBACK, 1, MAKELPARAM(NIN_SELECT, 1));
    ASSERT_TRUE(waitFor(30000, [&] { return indexOf(L"live renamed.txt") >= 0 && settled(1, 100); }))
        << "status: " << status();
    EXPECT_LT(indexOf(L"live doomed.txt"), 0);
    EXPECT_LT(indexOf(L"live created.txt"), 0);

    writeFile(L"live after wake.txt", 5);
    ASSERT_TRUE(waitFor(20000, [&] { return indexOf(L"live after wake.txt") >= 0; })) << "status: " << status();
    PostMessageW(window_, WM_COMMAND, IDM_EXIT, 0);
    ASSERT_EQ(WaitForSingleObject(process_.hProcess, 20000), WAIT_OBJECT_0);

    // What the program saved as it ended, read as its next start would.
    wchar_t previous[MAX_PATH] = {};
    const bool hadAppData = GetEnvironmentVariableW(L"LOCALAPPDATA", previous, MAX_PATH) != 0;
    SetEnvironmentVariableW(L"LOCALAPPDATA", cache_.c_str());
    const std::optional<FileIndex> saved = loadIndexCache(u'K', true, false);
    SetEnvironmentVariableW(L"LOCALAPPDATA", hadAppData ? previous : nullptr);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(holdsPath(*saved, u"K:\\live after wake.txt"));
    EXPECT_TRUE(holdsPath(*saved, u"K:\\live renamed.txt"));
    EXPECT_FALSE(holdsPath(*saved, u"K:\\live doomed.txt"));
}

}  // namespace
