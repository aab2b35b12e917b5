// The outside close request (--close) and the version that the build stamps
// into the exe and its About box.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/main/resource_ids.h"
#include "app/main/win32/close_request.h"
#include "kestrion_version.h"
#include "tests/windows/app_test_support.h"

namespace {

// Each line is a whole command line with the program path in front, so a path ending in --close
// must not count, while the switch after other arguments must.
TEST(CloseSwitch, OnlyAWholeArgumentCounts) {
    struct Case {
        const wchar_t* line;
        bool close;
    };
    const Case cases[] = {
        {L"kestrion.exe --close", true},
        {L"\"C:\\Program Files\\Kestrion\\kestrion.exe\" --close", true},
        {L"kestrion.exe --scope-folder=C:\\ --close", true},
        {L"kestrion.exe", false},
        {L"kestrion.exe --closed", false},
        // A search for the text --close is no close request.
        {L"kestrion.exe --query=--close", false},
        {L"kestrion.exe \"--query=a --close\"", false},
        // Nor is a program path that happens to end so.
        {L"C:\\tools\\--close", false},
        {L"\"C:\\my --close\\kestrion.exe\"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(hasCloseSwitch(c.line), c.close) << c.line;
    EXPECT_FALSE(hasCloseSwitch(nullptr));
}

TEST(CloseSwitch, NothingRunningIsSuccessAtOnce) {
    const ULONGLONG before = GetTickCount64();
    // Neither name exists, so there is nothing to close or wait for, and 0 is the success result.
    EXPECT_EQ(closeRunningInstances(L"Kestrion.NoSuchWindowClass", L"Local\\Kestrion.NoSuchMutex"), 0);
    EXPECT_LT(GetTickCount64() - before, 5000u);
}

// A copy that is still starting holds the mutex before it has a window.
TEST(CloseSwitch, WaitsWhileACopyHoldsTheInstanceMutex) {
    const wchar_t* name = L"Local\\Kestrion.CloseTestMutex";
    HANDLE mutex = CreateMutexW(nullptr, TRUE, name);
    ASSERT_TRUE(mutex);
    std::atomic<bool> released = false;
    std::thread copy([&] {
        Sleep(500);
        // Set before the handle is closed: closing it can let the waiting call return at once, and
        // the check below must then find the flag already true.
        released = true;
        // Closing the handle works from this thread, whereas ReleaseMutex would fail, because the
        // main thread owns the mutex.
        CloseHandle(mutex);
    });
    EXPECT_EQ(closeRunningInstances(L"Kestrion.NoSuchWindowClass", name), 0);
    EXPECT_TRUE(released);
    // The checks above are EXPECTs, so a failed one still reaches this join; destroying a joinable
    // thread would end the program.
    copy.join();
}

// FALSE leaves every message to the default dialog handling.
INT_PTR CALLBACK plainDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

TEST(ProductVersion, TheExeAndItsAboutBoxCarryTheBuildVersion) {
    const std::wstring exe = apptest::programFolder() + L"\\kestrion.exe";
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "kestrion.exe has no version resource";
    std::vector<BYTE> data(size);
    ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, data.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // VerQueryValueW returns pointers into data and copies nothing, so data has to outlive fixed
    // and text.
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    const WORD fields[] = {KESTRION_VERSION_FIELDS};
    // MAKELONG takes the low word first. For fields 1, 2, 3, 4 the upper half is 0x00010002 and
    // the lower half 0x00030004.
    EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(MAKELONG(fields[1], fields[0])));
    EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(MAKELONG(fields[3], fields[2])));
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    wchar_t* text = nullptr;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                               reinterpret_cast<void**>(&text), &length));
    // The empty wide literal in front makes the joined version text wide as well.
    EXPECT_STREQ(text, L"" KESTRION_VERSION_TEXT);

    // This program carries the same resources as the exe.
    HWND about = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ABOUT), nullptr, plainDialog, 0);
    ASSERT_TRUE(about);
    wchar_t line[64] = {};
    GetDlgItemTextW(about, IDC_ABOUT_VERSION, line, 64);
    EXPECT_STREQ(line, L"Version: " KESTRION_VERSION_TEXT);
    // The dialog is modeless, so it is destroyed directly and not through EndDialog.
    DestroyWindow(about);
}

}  // namespace
