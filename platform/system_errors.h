#pragma once

#include <cstdint>
#include <string>

// The system's text for a Win32 error code (the POSIX backend keeps its own
// texts for the codes it produces); empty when there is none.
std::u16string systemErrorMessage(uint32_t code);

// Win32 code of the calling thread's last failure (GetLastError, or errno
// mapped to the nearest Win32 code).
uint32_t lastSystemError();

// Sets the calling thread's last failure to a Win32 code.
void rememberSystemError(uint32_t code);
