/*
 * Finds the user's cache base folder on Windows through the LOCALAPPDATA environment variable.
 */
#include <windows.h>

#include "cli/cache_age.h"

std::optional<std::filesystem::path> userCacheBaseFolder() {
    wchar_t value[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", value, MAX_PATH);
    // A value that does not fit returns the size it needs, hence the upper check; 0 means unset or
    // empty.
    if (length == 0 || length >= MAX_PATH) return std::nullopt;
    return std::filesystem::path(value);
}
