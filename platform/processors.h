// How many processors this process may run on: its affinity mask, bounded
// by a CPU quota the system sets for it (a Linux cgroup's cpu.max or cfs
// quota). Worker pools size themselves from this, not from the machine, so a
// process pinned to one core (taskset, a container) starts no extra threads.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// At least 1. Read once per process; the affinity and quota rarely change
// while it runs, and a search asks for every query.
size_t usableProcessors();

// The whole processors a quota grants: "max 100000" is none (nullopt),
// "150000 100000" is 2 (a part of a processor still needs a thread);
// nullopt for text that is not a quota.
std::optional<size_t> processorsOfQuota(std::string_view quota, std::string_view period);
