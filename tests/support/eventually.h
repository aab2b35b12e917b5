// Waiting for work on other threads (indexing jobs, live updates) without
// fixed sleeps: polls a condition until it holds or the time is up. The
// default is long, for a machine loaded by other suites: a wait that holds
// returns as soon as it does.
#pragma once

#include <chrono>
#include <functional>

bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::milliseconds(60000));
