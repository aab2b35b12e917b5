/*
 * Counts the processors this process may use, once, and keeps the answer.
 */
#include "platform/processors.h"

#include <windows.h>

#include <bit>

size_t usableProcessors() {
    static const size_t count = [] {
        DWORD_PTR process = 0;
        DWORD_PTR system = 0;
        // A mask of 0b1011 gives 3. The mask is 0 when threads span several processor groups.
        if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
            return static_cast<size_t>(std::popcount(static_cast<unsigned long long>(process)));
        }
        const DWORD active = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
        return active == 0 ? size_t{1} : static_cast<size_t>(active);
    }();
    return count;
}
