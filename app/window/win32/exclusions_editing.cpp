// The tray menu's "Exclusions...": the list of folders and names left out of
// the index is a text file in the engine's cache folder
// (%LOCALAPPDATA%\Kestrion\Cache\exclusions.txt), edited in the user's own
// editor. The engine reads it at every start and load, so a changed file is
// applied by the next one, started when the popup shows again.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "app/window/win32/search_window.h"

namespace {

constexpr char header[] =
    "# Folders and names Kestrion leaves out of the index, one a line.\r\n"
    "# A full path (D:\\Backup) leaves out that folder and all below it; a name\r\n"
    "# (node_modules, .git, *.tmp; * and ? allowed) leaves out every entry of\r\n"
    "# that name, a folder with its contents. The popup applies a change when\r\n"
    "# it next shows.\r\n";

std::wstring exclusionsPath() {
    wchar_t base[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", base, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    return std::wstring(base, length) + L"\\Kestrion\\Cache\\exclusions.txt";
}

// 0 when the file is missing.
uint64_t writeTime(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

// Only a file that does not exist yet is written; one being created
// elsewhere at the same moment is left alone.
bool createWithHeader(const std::wstring& path) {
    const std::wstring cache = path.substr(0, path.rfind(L'\\'));
    CreateDirectoryW(cache.substr(0, cache.rfind(L'\\')).c_str(), nullptr);
    CreateDirectoryW(cache.c_str(), nullptr);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_EXISTS;
    DWORD written = 0;
    const bool ok = WriteFile(file, header, sizeof header - 1, &written, nullptr) && written == sizeof header - 1;
    CloseHandle(file);
    if (!ok) DeleteFileW(path.c_str());
    return ok;
}

}  // namespace

void openExclusionsFile(SearchWindow& w) {
    const std::wstring path = exclusionsPath();
    if (path.empty() || !createWithHeader(path)) {
        MessageBoxW(w.window, L"The exclusions file could not be created in the cache folder.", L"Kestrion",
                    MB_OK | MB_ICONWARNING);
        return;
    }
    w.exclusionsWriteTime = writeTime(path);
    w.exclusionsOpened = true;
    const auto opened = reinterpret_cast<INT_PTR>(
        ShellExecuteW(w.window, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // No program for .txt files: Notepad is always there.
    if (opened <= 32) ShellExecuteW(w.window, L"open", L"notepad.exe", (L"\"" + path + L"\"").c_str(), nullptr, SW_SHOWNORMAL);
}

void applyEditedExclusions(SearchWindow& w) {
    if (!w.exclusionsOpened) return;
    const uint64_t now = writeTime(exclusionsPath());
    if (now == w.exclusionsWriteTime) return;
    w.exclusionsWriteTime = now;
    // A sleeping index loads as the popup wakes it, which reads the file.
    if (!w.sleeping) rebuildIndex(w);
}
