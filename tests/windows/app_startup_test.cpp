// Start-up under Wine: settings and the Run entry, the single instance, the
// hidden window with its tray icon, the accelerators, and the popup.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include "app/main/command_line.h"
#include "app/main/resource_ids.h"
#include "app/main/win32/app_state.h"
#include "app/main/win32/settings.h"
#include "app/main/win32/wide_text.h"
#include "app/window/win32/search_window.h"
#include "tests/windows/app_test_support.h"

namespace {

using namespace apptest;

// The text expected in the Run entry: the path quoted as an argument, then copied unit by unit,
// since wchar_t and char16_t are both 16 bits on Windows.
std::wstring runEntryFor(const std::u16string& path) {
    const std::u16string quoted = quoteArgument(path);
    return std::wstring(quoted.begin(), quoted.end());
}

// These tests write to the user's real settings and Run keys, so both values are held in
// SavedRegistryValue members for the length of each test.
class StartUpSettings : public ::testing::Test {
protected:
    SavedRegistryValue startWithWindows_{settingsKeyPath, L"StartWithWindows"};
    SavedRegistryValue runEntry_{runKeyPath, runValueName};
};

// With both values deleted the sync must write an explicit 0, not merely treat the missing setting
// as off.
TEST_F(StartUpSettings, FirstStartLeavesStartWithWindowsOff) {
    deleteValue(settingsKeyPath, L"StartWithWindows");
    deleteValue(runKeyPath, runValueName);
    syncStartWithWindows();
    EXPECT_FALSE(appState().startWithWindows);
    EXPECT_EQ(readDword(settingsKeyPath, L"StartWithWindows"), 0u);
    EXPECT_FALSE(readString(runKeyPath, runValueName));
}

TEST_F(StartUpSettings, OffRemovesTheEntryAtEveryStart) {
    writeDword(settingsKeyPath, L"StartWithWindows", 0);
    // Sets up a contradiction, the setting off but the entry present, to show that the setting
    // decides.
    ASSERT_TRUE(setRunAtLogon(true));
    syncStartWithWindows();
    EXPECT_FALSE(appState().startWithWindows);
    EXPECT_FALSE(readString(runKeyPath, runValueName));
    // A missing entry is no error.
    EXPECT_TRUE(setRunAtLogon(false));
    syncStartWithWindows();
    EXPECT_EQ(readDword(settingsKeyPath, L"StartWithWindows"), 0u);
}

TEST_F(StartUpSettings, AValueOfAnotherTypeCountsAsMissing) {
    const wchar_t text[] = L"0";
    // The size counts the terminating null, as REG_SZ data must. The sync is expected to replace
    // this string with a DWORD 0.
    RegSetKeyValueW(HKEY_CURRENT_USER, settingsKeyPath, L"StartWithWindows", REG_SZ, text, sizeof(text));
    syncStartWithWindows();
    EXPECT_FALSE(appState().startWithWindows);
    EXPECT_EQ(readDword(settingsKeyPath, L"StartWithWindows"), 0u);
}

TEST_F(StartUpSettings, TogglingTwiceRestoresBoth) {
    deleteValue(settingsKeyPath, L"StartWithWindows");
    syncStartWithWindows();
    ASSERT_FALSE(readString(runKeyPath, runValueName));
    toggleStartWithWindows(nullptr);
    EXPECT_TRUE(appState().startWithWindows);
    EXPECT_EQ(readDword(settingsKeyPath, L"StartWithWindows"), 1u);
    // The entry has to name the running program itself, here the test executable.
    EXPECT_EQ(readString(runKeyPath, runValueName), runEntryFor(moduleFilePath()));
    toggleStartWithWindows(nullptr);
    EXPECT_FALSE(appState().startWithWindows);
    EXPECT_EQ(readDword(settingsKeyPath, L"StartWithWindows"), 0u);
    EXPECT_FALSE(readString(runKeyPath, runValueName));
}

// Two real processes of kestrion.exe, the first from a folder with a blank.
class TwoInstances : public StartUpSettings {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs, so the clean-up has to
    // cope with a set-up that stopped halfway.
    void SetUp() override {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        // The blank in the name makes the copy's path one that needs quoting.
        folder_ = std::wstring(temp) + L"Kestrion Start Test";
        CreateDirectoryW(folder_.c_str(), nullptr);
        CreateDirectoryW((folder_ + L"\\tree").c_str(), nullptr);
        copy_ = folder_ + L"\\kestrion.exe";
        ASSERT_TRUE(CopyFileW((programFolder() + L"\\kestrion.exe").c_str(), copy_.c_str(), FALSE));
        // A small drive of its own, so that the copy indexes nothing else.
        ASSERT_TRUE(mapDrive(L'K', folder_ + L"\\tree"));
    }

    void TearDown() override {
        // Processes go first, because Windows does not delete the file of a running program. A
        // wait of 0 only asks whether the process has ended.
        for (PROCESS_INFORMATION& process : started_) {
            if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 1);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        unmapDrive(L'K');
        DeleteFileW(copy_.c_str());
        // RemoveDirectoryW takes only empty folders, so the inner one goes before the outer.
        RemoveDirectoryW((folder_ + L"\\tree").c_str());
        RemoveDirectoryW(folder_.c_str());
    }

    HANDLE start(const std::wstring& exe) {
        std::wstring line = L"\"" + exe + L"\" --scope-folder=K:\\";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process)) {
            return nullptr;
        }
        // started_ owns both handles and TearDown closes them; callers only borrow the returned
        // one and must not close it.
        started_.push_back(process);
        return process.hProcess;
    }

    // Exits the copy as the tray's Exit does.
    void exitCopy(HWND window, HANDLE process) {
        PostMessageW(window, WM_COMMAND, IDM_EXIT, 0);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(WaitForSingleObject(process, 20000), WAIT_OBJECT_0);
        // Starts at 1 so that a failed query cannot pass for a clean exit.
        DWORD code = 1;
        GetExitCodeProcess(process, &code);
        EXPECT_EQ(code, 0u);
    }

    std::wstring folder_, copy_;
    std::vector<PROCESS_INFORMATION> started_;
    SavedRegistryValue welcomed_{settingsKeyPath, L"Welcomed"};
};

TEST_F(TwoInstances, TheSecondShowsTheFirstsPopupAndEnds) {
    deleteValue(settingsKeyPath, L"StartWithWindows");
    deleteValue(runKeyPath, runValueName);
    // Marks the welcome as done, so the first copy starts hidden and a popup seen later is the
    // second process's doing.
    writeDword(settingsKeyPath, L"Welcomed", 1);
    HANDLE first = start(copy_);
    ASSERT_TRUE(first);
    HWND window = nullptr;
    // The predicate stores the window as it looks, so after a timeout window is null and the next
    // check reports it.
    pumpMessages(30000, [&] { return (window = findProcessWindow(GetProcessId(first))) != nullptr; });
    ASSERT_TRUE(window) << "the first instance shows no window";
    EXPECT_FALSE(IsWindowVisible(window));
    // A copy run once does not add itself to the logon.
    EXPECT_EQ(readDword(settingsKeyPath, L"StartWithWindows"), 0u);
    EXPECT_FALSE(readString(runKeyPath, runValueName));

    // Started from another folder than the first, so the two must find each other without sharing
    // an executable path.
    HANDLE second = start(programFolder() + L"\\kestrion.exe");
    ASSERT_TRUE(second);
    ASSERT_EQ(WaitForSingleObject(second, 20000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(second, &code);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(findProcessWindow(GetProcessId(second)), nullptr);
    // A wait of 0 that times out means the first process is still running.
    EXPECT_EQ(WaitForSingleObject(first, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // The running copy answered with its popup.
    pumpMessages(5000, [&] { return IsWindowVisible(window) != FALSE; });
    EXPECT_TRUE(IsWindowVisible(window));
    exitCopy(window, first);
}

TEST_F(TwoInstances, TheFirstStartShowsThePopupOnceWithAHint) {
    deleteValue(settingsKeyPath, L"Welcomed");
    HANDLE first = start(copy_);
    ASSERT_TRUE(first);
    HWND window = nullptr;
    pumpMessages(30000, [&] { return (window = findProcessWindow(GetProcessId(first))) != nullptr; });
    ASSERT_TRUE(window);
    pumpMessages(5000, [&] { return IsWindowVisible(window) != FALSE; });
    EXPECT_TRUE(IsWindowVisible(window));
    wchar_t status[200] = {};
    GetDlgItemTextW(window, IDC_STATUS_LABEL, status, 200);
    // rfind at position 0 is a starts-with test; the rest of the hint is left open.
    EXPECT_EQ(std::wstring(status).rfind(L"Kestrion stays in the tray: ", 0), 0u) << status;
    EXPECT_EQ(readDword(settingsKeyPath, L"Welcomed"), 1u);
    exitCopy(window, first);
    // The next start stays in the tray.
    HANDLE again = start(copy_);
    ASSERT_TRUE(again);
    // The search overwrites the handle of the copy that has exited, so the old window cannot
    // satisfy the check below.
    pumpMessages(30000, [&] { return (window = findProcessWindow(GetProcessId(again))) != nullptr; });
    ASSERT_TRUE(window);
    // No condition to wait for: the full second gives a wrongly shown popup time to appear.
    pumpMessages(1000);
    EXPECT_FALSE(IsWindowVisible(window));
    exitCopy(window, again);
}

TEST(SearchWindowStartUp, ExistsHiddenWithItsTrayIcon) {
    HWND window = sharedSearchWindow();
    ASSERT_TRUE(window);
    EXPECT_FALSE(IsWindowVisible(window));
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    EXPECT_STREQ(name, L"Kestrion");
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    EXPECT_STREQ(title, L"Kestrion");
    // The tool window style keeps the window out of the taskbar and the Alt+Tab list.
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, WS_EX_TOOLWINDOW);
    RECT bounds{};
    GetWindowRect(window, &bounds);
    EXPECT_EQ(bounds.right - bounds.left, 500);
    EXPECT_EQ(bounds.bottom - bounds.top, 646);

    const NOTIFYICONDATAW& icon = searchWindow().trayIcon;
    EXPECT_EQ(icon.cbSize, sizeof(NOTIFYICONDATAW));
    EXPECT_EQ(icon.hWnd, window);
    EXPECT_EQ(icon.uID, 1u);
    EXPECT_EQ(icon.uCallbackMessage, static_cast<UINT>(WM_APP + 1));
    // In version 4 the callback carries the event in the low word of lParam and the icon's id in
    // the high word; the tray click test builds its messages that way.
    EXPECT_EQ(icon.uVersion, static_cast<UINT>(NOTIFYICON_VERSION_4));
    EXPECT_STREQ(icon.szTip, L"Kestrion");
    // The shell knows the icon (once it runs): changing its tip succeeds.
    pumpMessages(5000, [] { return searchWindow().trayIconAdded; });
    EXPECT_TRUE(searchWindow().trayIconAdded);
    NOTIFYICONDATAW change = icon;
    // Only the tip is marked valid, so the modify leaves the icon's other properties alone. It
    // fails for an icon the shell does not have.
    change.uFlags = NIF_TIP;
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &change));

    // A restarted shell announces itself; the icon comes back.
    SendMessageW(window, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    pumpMessages(5000, [] { return searchWindow().trayIconAdded; });
    EXPECT_TRUE(searchWindow().trayIconAdded);
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &change));
}

// Closes the About box from inside its modal loop.
VOID CALLBACK closeAboutBox(HWND, UINT, UINT_PTR timer, DWORD) {
    // #32770 is the system's window class for dialog boxes. Until the box is found the timer keeps
    // firing and this does nothing.
    if (HWND about = FindWindowW(L"#32770", L"About Kestrion")) {
        KillTimer(nullptr, timer);
        // A timer callback gets no user data, so the sighting is left as a property on the search
        // window for the test to read.
        SetPropW(searchWindow().window, L"AboutSeen", reinterpret_cast<HANDLE>(1));
        PostMessageW(about, WM_COMMAND, IDCANCEL, 0);
    }
}

TEST(SearchWindowStartUp, AltQuestionMarkAndAltSlashOpenTheAboutBox) {
    HWND window = sharedSearchWindow();
    ASSERT_TRUE(window);
    HACCEL accelerators = LoadAcceleratorsW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDC_ACCELERATORS));
    ASSERT_TRUE(accelerators);
    // Alt is down for the thread (Wine reads the key state, Windows the message).
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    BYTE altDown[256];
    memcpy(altDown, keys, sizeof(keys));
    // The high bit of a key's byte means the key is down.
    altDown[VK_MENU] = 0x80;
    SetKeyboardState(altDown);
    for (wchar_t key : {L'?', L'/'}) {
        // Cleared for each key, or the mark left by the first would let the second pass.
        RemovePropW(window, L"AboutSeen");
        // Must be set before the accelerator is sent: the modal box holds this thread, and the
        // timer message is what gets it closed. With no window the system chooses the timer id and
        // returns it.
        const UINT_PTR timer = SetTimer(nullptr, 0, 100, closeAboutBox);
        // Alt held (bit 29), sent while the search box has the focus.
        MSG message{};
        message.hwnd = searchWindow().searchBox;
        message.message = WM_SYSCHAR;
        message.wParam = key;
        // Repeat count 1 plus bit 29, together 0x20000001.
        message.lParam = 1 | (1 << 29);
        EXPECT_TRUE(translateWindowAccelerator(window, accelerators, message)) << static_cast<char>(key);
        // Stops the timer when no box came up; otherwise the callback has already done so.
        KillTimer(nullptr, timer);
        EXPECT_TRUE(GetPropW(window, L"AboutSeen")) << static_cast<char>(key);
    }
    // Puts back the state saved before Alt was pressed, so the plain key below and later tests do
    // not see it held.
    SetKeyboardState(keys);
    MSG plain{};
    plain.hwnd = searchWindow().searchBox;
    plain.message = WM_CHAR;
    plain.wParam = L'?';
    plain.lParam = 1;
    // Without Alt the question mark is ordinary text and has to reach the search box.
    EXPECT_FALSE(translateWindowAccelerator(window, accelerators, plain));
    RemovePropW(window, L"AboutSeen");
}

TEST(SearchWindowStartUp, ATrayClickShowsThePopupAndASecondHidesIt) {
    HWND window = sharedSearchWindow();
    ASSERT_TRUE(window);
    SearchWindow& w = searchWindow();
    // Starts from a fresh click state, so clicks handled earlier cannot affect how this one is
    // judged.
    w.clicks = PopupClickState{};
    // (That the select and button-up of one click act once is timing; the
    // native tests of the click rules cover it.)
    SendMessageW(window, WM_APP + 1, 1, MAKELPARAM(NIN_SELECT, 1));
    pumpMessages(300);
    ASSERT_TRUE(IsWindowVisible(window));
    // The popup must take the focus in its search box, so that typing works at once.
    EXPECT_EQ(GetFocus(), w.searchBox);
    RECT bounds{};
    GetWindowRect(window, &bounds);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // The popup keeps at least 8 pixels from the left, right and bottom edges of the work area,
    // which excludes the taskbar.
    EXPECT_GE(bounds.left, work.left + 8);
    EXPECT_LE(bounds.right, work.right - 8);
    EXPECT_LE(bounds.bottom, work.bottom - 8);
    EXPECT_TRUE(saveScreenshot("popup-tray-toggle"));

    // A later click, past the double-click time, hides it.
    Sleep(GetDoubleClickTime() + 60);
    SendMessageW(window, WM_APP + 1, 1, MAKELPARAM(WM_LBUTTONUP, 1));
    pumpMessages(100);
    EXPECT_FALSE(IsWindowVisible(window));
}

}  // namespace
