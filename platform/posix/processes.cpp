#include "platform/processes.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

uint32_t currentProcessId() { return static_cast<uint32_t>(getpid()); }

bool processRunning(uint32_t processId) {
    if (processId == 0 || processId > static_cast<uint32_t>(INT32_MAX)) return false;
    // Signal 0 only asks; EPERM means it exists under another user.
    return kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
}
