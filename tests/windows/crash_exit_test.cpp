// A crash of a test program ends that program at once: no debugger attaches
// (scripts/wine-run sets the prefix so), so one fault costs one red test and
// the prefix's shared wineserver stays free for the tests beside it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>

#include "tests/windows/app_test_support.h"

namespace {

constexpr const wchar_t* crashVariable = L"KESTRION_TEST_CRASH_NOW";

// When this program is started to crash, it does so on a thread of its own,
// outside anything GoogleTest would catch.
class CrashOnRequest : public ::testing::Environment {
public:
    void SetUp() override {
        if (GetEnvironmentVariableW(crashVariable, nullptr, 0) == 0) return;
        // As a popup would crash: its window made, its index loading.
        apptest::sharedSearchWindow();
        std::thread([] {
            volatile uintptr_t unmapped = 16;
            *reinterpret_cast<volatile int*>(unmapped) = 1;
        }).join();
    }
};

const auto* crashOnRequest = ::testing::AddGlobalTestEnvironment(new CrashOnRequest);

TEST(TestPrograms, ACrashEndsTheProgramAtOnce) {
    if (GetEnvironmentVariableW(crashVariable, nullptr, 0) != 0) return;  // the copy that should have crashed
    const std::wstring exe = apptest::programFolder() + L"\\windows_tests.exe";
    // The environment sets up only when a test is to run.
    std::wstring line = L"\"" + exe + L"\" --gtest_filter=TestPrograms.ACrashEndsTheProgramAtOnce";
    SetEnvironmentVariableW(crashVariable, L"1");
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableW(crashVariable, nullptr);
    ASSERT_TRUE(started);
    // Only a debugger holding the crashed program keeps it this long.
    const DWORD waited = WaitForSingleObject(process.hProcess, 120000);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_EQ(waited, WAIT_OBJECT_0) << "the crashed program was held";
    EXPECT_EQ(status, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
}

}  // namespace
