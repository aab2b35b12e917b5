/*
 * Works out how many processors this process may use: the CPU affinity count, lowered to a cgroup
 * quota when one is found. The v2 hierarchy is asked first, the v1 files only when it gives no
 * quota. The result is computed once, so later changes to affinity or quota are not seen.
 */
#include "platform/processors.h"

#include <sched.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// A file that cannot be opened gives an empty string, which the v2 loop takes as no quota at that
// level.
std::string firstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

size_t affinityProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<size_t>(count);
    }
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
    return std::max<size_t>(std::thread::hardware_concurrency(), 1);
}

// The tightest cpu.max on the way from this process's cgroup (v2) to the
// root: a parent's quota bounds its children too.
std::optional<size_t> cgroupTwoQuota() {
    std::ifstream membership("/proc/self/cgroup");
    std::string line;
    std::string group;
    while (std::getline(membership, line)) {
        // "0::/a/b" is the v2 entry; dropping three characters leaves "/a/b".
        if (line.rfind("0::", 0) == 0) group = line.substr(3);
    }
    if (group.empty()) return std::nullopt;
    std::optional<size_t> tightest;
    for (;;) {
        std::istringstream fields(firstLine("/sys/fs/cgroup" + (group == "/" ? std::string() : group) + "/cpu.max"));
        std::string quota;
        std::string period;
        if (fields >> quota >> period) {
            if (const std::optional<size_t> granted = processorsOfQuota(quota, period)) {
                tightest = tightest ? std::min(*tightest, *granted) : *granted;
            }
        }
        if (group == "/" || group.empty()) break;
        const size_t slash = group.rfind('/');
        // "/a/b" goes to "/a", then to "/", whose cpu.max is the last one tried.
        group = slash == 0 || slash == std::string::npos ? "/" : group.substr(0, slash);
    }
    return tightest;
}

std::optional<size_t> cgroupOneQuota() {
    return processorsOfQuota(firstLine("/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us"),
                             firstLine("/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us"));
}

}  // namespace

size_t usableProcessors() {
    static const size_t count = [] {
        size_t processors = affinityProcessors();
        std::optional<size_t> quota = cgroupTwoQuota();
        if (!quota) quota = cgroupOneQuota();
        if (quota) processors = std::min(processors, *quota);
        return std::max<size_t>(processors, 1);
    }();
    return count;
}
