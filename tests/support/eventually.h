// Waiting for work on other threads (indexing jobs, live updates) without
// fixed sleeps: polls a condition until it holds or the time is up.
#pragma once

#include <chrono>
#include <functional>

bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
