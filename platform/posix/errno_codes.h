#pragma once

#include <cstdint>

#include "platform/system_errors.h"

// Nearest Win32 error code for an errno value.
uint32_t win32CodeFromErrno(int error);

// Records errno as the thread's last system error (read by lastSystemError).
void rememberErrno(int error);
