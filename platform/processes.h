// Processes through the platform: this process's id, and whether another
// id still names a running process (files named after the process that
// writes them are left alone while it runs).
#pragma once

#include <cstdint>

uint32_t currentProcessId();

// True while a process with this id runs, also when this process may not
// inspect it; false once it has ended (or never existed).
bool processRunning(uint32_t processId);
