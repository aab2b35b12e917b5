/*
 * Hands the Windows GUI entry point straight on to runApplication.
 */
#include <windows.h>

#include "app/main/win32/app_state.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) { return runApplication(instance); }
