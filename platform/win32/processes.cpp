#include "platform/processes.h"

#include <windows.h>

uint32_t currentProcessId() { return GetCurrentProcessId(); }

bool processRunning(uint32_t processId) {
    if (processId == 0) return false;
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    // A handle also opens for a process that has ended but is still referenced.
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}
