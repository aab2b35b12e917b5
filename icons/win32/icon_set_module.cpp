#include <windows.h>

#include <string_view>

#include "icons/icon_set.h"

void loadIconSet() {
    wchar_t modulePath[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, modulePath, MAX_PATH);
    // A truncated path would send the search to the wrong folders.
    if (length == 0 || length >= MAX_PATH) return;
    loadIconSetFor(std::u16string_view(reinterpret_cast<const char16_t*>(modulePath), length), iconSlots());
}
