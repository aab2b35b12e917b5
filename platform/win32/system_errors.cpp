/*
 * Reads and sets the thread's last error and turns error codes into the system's message text.
 */
#include "platform/system_errors.h"

#include <windows.h>

std::u16string systemErrorMessage(uint32_t code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::u16string message;
    // The system allocated the buffer, so the text is copied before LocalFree; a code without a
    // message gives an empty string.
    if (length != 0 && buffer != nullptr) message.assign(reinterpret_cast<const char16_t*>(buffer), length);
    if (buffer != nullptr) LocalFree(buffer);
    return message;
}

uint32_t lastSystemError() { return GetLastError(); }

void rememberSystemError(uint32_t code) { SetLastError(code); }
