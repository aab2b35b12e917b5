// Unix commands run from the Windows side of Wine, and drive letters mapped
// to a folder through the prefix's dosdevices, for test programs of every
// kind (the black-box host tests link none of tests/support, so all of it is
// inline here). A letter is the prefix's, seen by every program at once:
// each test program maps letters no other one uses.
#pragma once

#include <windows.h>

#include <cwctype>
#include <string>

namespace winedrive {

inline std::wstring windowsPathOfUnix(const std::string& path) {
    std::wstring result = L"Z:";
    for (char c : path) result += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    return result;
}

// Runs /bin/sh -c command on the unix side and waits; true when it ended
// with status 0.
inline bool runUnixShell(const std::string& command) {
    // Wine gives no exit code of a unix process: the command leaves a marker
    // file with its status, and the caller waits for it. The marker is in
    // this prefix: Wine's process ids repeat in the prefixes of other builds.
    static int serial = 0;
    char prefix[1024] = {};
    if (!GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof(prefix))) return false;
    const std::string marker = std::string(prefix) + "/kestrion-apptest-" + std::to_string(GetCurrentProcessId()) +
                               "-" + std::to_string(++serial);
    const std::string script = "(" + command + "); echo $? > '" + marker + "'";
    std::wstring line = L"/bin/sh -c \"";
    for (char c : script) {
        if (c == '"' || c == '\\') line += L'\\';
        line += static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    line += L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(L"Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    const std::wstring markerPath = windowsPathOfUnix(marker);
    for (int waited = 0; waited < 60000; waited += 50) {
        HANDLE file = CreateFileW(markerPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            char status[16] = {};
            DWORD read = 0;
            Sleep(20);  // the status is written right after the file appears
            ReadFile(file, status, sizeof(status) - 1, &read, nullptr);
            CloseHandle(file);
            DeleteFileW(markerPath.c_str());
            return read > 0 && status[0] == '0';
        }
        Sleep(50);
    }
    return false;
}

// The unix path of a Windows path (Wine's own mapping); empty when unknown.
inline std::string unixPath(const std::wstring& windowsPath) {
    using Converter = char*(CDECL*)(const wchar_t*);
    static const auto convert = reinterpret_cast<Converter>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!convert) return {};
    char* path = convert(windowsPath.c_str());
    if (!path) return {};
    std::string result = path;
    HeapFree(GetProcessHeap(), 0, path);
    return result;
}

inline std::string prefixDevicePath(wchar_t letter) {
    char prefix[1024] = {};
    if (!GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof(prefix))) return {};
    return std::string(prefix) + "/dosdevices/" + static_cast<char>(towlower(letter)) + ":";
}

inline std::string quoted(const std::string& text) { return "'" + text + "'"; }

// Maps drive letter to the unix folder of windowsFolder (a link in the
// prefix's dosdevices); removed by unmapDrive.
inline bool mapDrive(wchar_t letter, const std::wstring& windowsFolder) {
    const std::string device = prefixDevicePath(letter);
    const std::string target = unixPath(windowsFolder);
    if (device.empty() || target.empty()) return false;
    if (!runUnixShell("ln -sfn " + quoted(target) + " " + quoted(device))) return false;
    const std::wstring root = std::wstring(1, letter) + L":\\";
    return GetFileAttributesW(root.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline void unmapDrive(wchar_t letter) {
    const std::string device = prefixDevicePath(letter);
    if (!device.empty()) runUnixShell("rm -f " + quoted(device));
}

}  // namespace winedrive
