#pragma once

#include <cstdint>

// Nearest Win32 error code for an errno value.
uint32_t win32CodeFromErrno(int error);

// Records errno as the thread's last system error (read by lastSystemError).
void rememberErrno(int error);
void rememberSystemError(uint32_t code);
