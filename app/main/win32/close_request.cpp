#include "app/main/win32/close_request.h"

#include <shellapi.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

// Long enough for a copy that is writing its index cache to finish.
constexpr ULONGLONG closeWaitMs = 15000;
constexpr DWORD pollMs = 100;

// A mutex of an elevated copy may refuse access; it exists all the same.
bool mutexHeld(const wchar_t* name) {
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, name);
    if (mutex) {
        CloseHandle(mutex);
        return true;
    }
    return GetLastError() == ERROR_ACCESS_DENIED;
}

}  // namespace

bool hasCloseSwitch(const wchar_t* commandLine) {
    if (!commandLine) return false;
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(commandLine, &count);
    if (!arguments) return false;
    bool found = false;
    // Argument 0 is the program.
    for (int i = 1; i < count && !found; ++i) found = std::wstring_view(arguments[i]) == L"--close";
    LocalFree(arguments);
    return found;
}

UINT closeRequestMessage() { return RegisterWindowMessageW(L"Kestrion.CloseRequest"); }

void acceptCloseRequests(HWND window) {
    ChangeWindowMessageFilterEx(window, closeRequestMessage(), MSGFLT_ALLOW, nullptr);
}

int closeRunningInstances(const wchar_t* windowClass, const wchar_t* mutexName) {
    const UINT message = closeRequestMessage();
    std::vector<DWORD> seen;
    // Waited on after the windows are gone, as the exe stays in use until then.
    std::vector<HANDLE> processes;
    const ULONGLONG deadline = GetTickCount64() + closeWaitMs;
    bool running = true;
    for (;;) {
        bool windowLeft = false;
        for (HWND window = FindWindowExW(nullptr, nullptr, windowClass, nullptr); window;
             window = FindWindowExW(nullptr, window, windowClass, nullptr)) {
            windowLeft = true;
            DWORD processId = 0;
            GetWindowThreadProcessId(window, &processId);
            if (processId != 0 && std::find(seen.begin(), seen.end(), processId) == seen.end()) {
                seen.push_back(processId);
                if (HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId)) processes.push_back(process);
            }
            // Again on each round: harmless for a window already closing.
            PostMessageW(window, message, 0, 0);
        }
        const bool processLeft = std::any_of(processes.begin(), processes.end(), [](HANDLE process) {
            return WaitForSingleObject(process, 0) != WAIT_OBJECT_0;
        });
        running = windowLeft || processLeft || mutexHeld(mutexName);
        if (!running || GetTickCount64() >= deadline) break;
        Sleep(pollMs);
    }
    for (HANDLE process : processes) CloseHandle(process);
    return running ? 1 : 0;
}
