// Process-wide handles of the front end, owned by start-up and released at
// exit, and the operations of start-up that the window calls later.
#pragma once

#include <windows.h>

#include <string>

#include "app/main/command_line.h"
#include "app/main/elevation_choice.h"

// Held from the single-instance gate until the process ends.
inline constexpr const wchar_t* instanceMutexName = L"Local\\Kestrion.SingleInstance";

struct AppState {
    ULONG_PTR gdiplusToken = 0;  // 0 when GDI+ did not start
    HANDLE mutex = nullptr;
    HINSTANCE instance = nullptr;
    int systemDpi = 96;
    wchar_t title[100] = {};
    wchar_t windowClass[100] = {};
    bool startWithWindows = false;  // off until the user turns it on
    CommandLineOptions options;
};

AppState& appState();

// The process entry: platform start, settings, single instance, elevation,
// the hidden window and the message loop. Returns the exit code.
int runApplication(HINSTANCE instance);

bool isElevated();
// The consent flow; owner may be null (start-up). A started relaunch destroys
// the owner window.
ElevationOutcome ensureElevation(HWND owner);
bool relaunchElevated(HWND owner);
std::u16string currentRelaunchParameters();
