// Per-user settings under HKCU\Software\Kestrion and the Run entry that
// starts Kestrion at logon.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

inline constexpr const wchar_t* settingsKeyPath = L"Software\\Kestrion";
inline constexpr const wchar_t* runKeyPath = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const wchar_t* runValueName = L"Kestrion";

// A REG_DWORD value of the settings key; a value of another type is missing.
std::optional<DWORD> readSettingDword(const wchar_t* name);
bool writeSettingDword(const wchar_t* name, DWORD value);
bool writeElevationConsent(DWORD value);
bool writeStartWithWindows(bool on);

// Full path of the running executable; empty on failure.
std::u16string moduleFilePath();

// Adds the Run entry (the quoted module path) or removes it; a missing key or
// value counts as removed.
bool setRunAtLogon(bool on);

// Start-up: a missing "StartWithWindows" is written as 0; the Run entry then
// follows the setting. Sets appState().startWithWindows.
void syncStartWithWindows();

// Tray command: flips the setting and the Run entry, or reports why not.
void toggleStartWithWindows(HWND window);
