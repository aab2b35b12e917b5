// Closing the running copy from outside, so that an installer (or a script)
// can replace its files: `kestrion.exe --close` posts a registered message to
// every search window and waits until the copies have ended. The message loop
// of the running copy answers it as the tray's Exit command.
#pragma once

#include <windows.h>

// True when one argument of the command line is exactly "--close"; a value
// such as --query=--close does not count.
bool hasCloseSwitch(const wchar_t* commandLine);

UINT closeRequestMessage();

// Lets processes of lower integrity post the close request: the installer's
// helper runs as the user while the program usually runs elevated. Only this
// one message passes, no command of the window.
void acceptCloseRequests(HWND window);

// Asks every window of the class to close and waits until no window is left
// and no process holds the single-instance mutex (a copy that is still
// starting has the mutex before its window). 0 when none runs any more (or
// none ran), 1 when one is still running after the wait.
int closeRunningInstances(const wchar_t* windowClass, const wchar_t* mutexName);
