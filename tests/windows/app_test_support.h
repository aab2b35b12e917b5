// Helpers of the front end's Wine tests: screenshots, unix commands run from
// the Windows side (drive letters), registry values restored after a test,
// the in-process search window shared by the window tests, and message pumping.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace apptest {

// Runs /bin/sh -c command on the unix side and waits; true when it ended
// with status 0.
bool runUnixShell(const std::string& command);

// The unix path of a Windows path (Wine's own mapping); empty when unknown.
std::string unixPath(const std::wstring& windowsPath);

// Maps drive letter to the unix folder of windowsFolder (a link in the
// prefix's dosdevices); removed by unmapDrive.
bool mapDrive(wchar_t letter, const std::wstring& windowsFolder);
void unmapDrive(wchar_t letter);

// A 32-bit top-down bitmap to paint into, or to copy the screen into, and
// read pixels from.
class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    HDC dc() const { return dc_; }
    COLORREF at(int x, int y) const;
    // Whether any pixel of the area has exactly this colour.
    bool holds(const RECT& area, COLORREF colour) const;
    // Copies the screen area starting at its top-left corner into the bitmap.
    void grabScreen(const RECT& area);

private:
    int width_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    uint32_t* bits_ = nullptr;
};

// The pixels of a screen area, one 0x00RRGGBB value each, row by row.
std::vector<uint32_t> screenPixels(const RECT& area);

// Writes the screen to build/windows/screenshots/<name>.png.
bool saveScreenshot(const std::string& name);
// Writes an area of the screen to file as PNG.
bool saveScreenshotTo(const std::wstring& file, const RECT& area);

// A registry value of HKCU saved at construction and put back (or deleted)
// at destruction.
class SavedRegistryValue {
public:
    SavedRegistryValue(const wchar_t* key, const wchar_t* name);
    ~SavedRegistryValue();
    SavedRegistryValue(const SavedRegistryValue&) = delete;
    SavedRegistryValue& operator=(const SavedRegistryValue&) = delete;

private:
    std::wstring key_, name_;
    bool existed_ = false;
    DWORD type_ = 0;
    std::vector<BYTE> data_;
};

std::optional<DWORD> readDword(const wchar_t* key, const wchar_t* name);
std::optional<std::wstring> readString(const wchar_t* key, const wchar_t* name);
void deleteValue(const wchar_t* key, const wchar_t* name);
void writeDword(const wchar_t* key, const wchar_t* name, DWORD value);

// Dispatches this thread's messages for ms milliseconds, or until done.
void pumpMessages(DWORD ms, const std::function<bool()>& done = nullptr);

// The top-level window of class "Kestrion" owned by processId, or null.
HWND findProcessWindow(DWORD processId);

// The search window of this process, created hidden once (class "Kestrion").
HWND sharedSearchWindow();

// The folder of the running test program (build/windows).
std::wstring programFolder();

// Where a screenshot for the README goes: build/windows/screenshots, or the
// repository's docs folder when KESTRION_DOCS_SCREENSHOTS is 1
// (scripts/render-screenshots), so test runs leave the tree unchanged.
std::wstring screenshotFile(const std::wstring& name);

}  // namespace apptest
