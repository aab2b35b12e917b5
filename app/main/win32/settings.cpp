/*
 * Reads and writes the user's registry settings and keeps the logon entry in line with them.
 * Whether the program starts with Windows is held in three places: the stored setting, the Run
 * entry and AppState. syncStartWithWindows carries the stored value to the other two, while
 * toggleStartWithWindows changes the registry first and AppState last.
 */
#include "app/main/win32/settings.h"

#include <vector>

#include "app/main/command_line.h"
#include "app/main/win32/app_state.h"
#include "app/main/win32/wide_text.h"

std::optional<DWORD> readSettingDword(const wchar_t* name) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    // The type flag refuses a value that is not a DWORD, so it reads as null just like a missing
    // one.
    if (RegGetValueW(HKEY_CURRENT_USER, settingsKeyPath, name, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

bool writeSettingDword(const wchar_t* name, DWORD value) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, settingsKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const LSTATUS status =
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool writeElevationConsent(DWORD value) { return writeSettingDword(L"ElevationConsent", value); }

bool writeStartWithWindows(bool on) { return writeSettingDword(L"StartWithWindows", on ? 1 : 0); }

std::u16string moduleFilePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        // The length excludes the terminator. With the first buffer of 260, lengths up to 258 are
        // accepted; 259 leads to another try with 520.
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        // A result that fills the buffer may have been cut.
        if (length < buffer.size() - 1) return fromWide(buffer.data(), length);
        // Doubling from 260 reaches 16640 and then 33280, the last size tried.
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

bool setRunAtLogon(bool on) {
    if (on) {
        const std::u16string path = moduleFilePath();
        if (path.empty()) return false;
        // A path with a blank needs the quotes to be read as one argument at logon.
        const std::u16string data = quoteArgument(path);
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, runKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                            &key, nullptr) != ERROR_SUCCESS) {
            return false;
        }
        // The size is in bytes and includes the terminator: a text of 10 units is stored as 22
        // bytes.
        const LSTATUS status = RegSetValueExW(key, runValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                              static_cast<DWORD>((data.size() + 1) * sizeof(char16_t)));
        RegCloseKey(key);
        return status == ERROR_SUCCESS;
    }
    HKEY key = nullptr;
    const LSTATUS opened = RegOpenKeyExW(HKEY_CURRENT_USER, runKeyPath, 0, KEY_SET_VALUE, &key);
    // A missing key, like a missing value below, means nothing is started at logon, which is the
    // state wanted, so both count as success.
    if (opened == ERROR_FILE_NOT_FOUND) return true;
    if (opened != ERROR_SUCCESS) return false;
    const LSTATUS status = RegDeleteValueW(key, runValueName);
    RegCloseKey(key);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

void syncStartWithWindows() {
    AppState& app = appState();
    const std::optional<DWORD> stored = readSettingDword(L"StartWithWindows");
    if (!stored) {
        // Off until the user turns it on from the tray menu: a copy run once
        // (a portable one too) never adds itself to the logon.
        app.startWithWindows = false;
        // Writing the default makes the next start find a stored value.
        writeStartWithWindows(false);
    } else {
        app.startWithWindows = *stored != 0;
    }
    // Runs even when the setting did not change, so that a switched-on entry follows a program
    // moved to another folder and a switched-off one is removed.
    setRunAtLogon(app.startWithWindows);
}

void toggleStartWithWindows(HWND window) {
    AppState& app = appState();
    const bool wanted = !app.startWithWindows;
    // The setting is written only if the Run entry could be changed, and memory follows only after
    // both. After a failure the next toggle therefore tries the same direction again.
    if (setRunAtLogon(wanted) && writeStartWithWindows(wanted)) {
        app.startWithWindows = wanted;
        return;
    }
    MessageBoxW(window, L"Unable to update the Windows startup setting for Kestrion.", L"Kestrion startup",
                MB_OK | MB_ICONERROR);
}
