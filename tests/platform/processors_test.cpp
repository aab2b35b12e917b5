/*
 * Checks how a quota and period pair becomes a processor count, and the bounds of the count for
 * this machine.
 */
#include "platform/processors.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(Processors, QuotaGrantsWholeProcessors) {
    struct Case {
        const char* quota;
        const char* period;
        std::optional<size_t> processors;
    };
    // The quotient rounds up, 150000 over 100000 giving 2; a zero period or trailing letters give
    // no count.
    const Case cases[] = {
        {"max", "100000", std::nullopt},   {"100000", "100000", 1}, {"150000", "100000", 2},
        {"50000", "100000", 1},            {"800000", "100000", 8}, {"-1", "100000", std::nullopt},
        {"200000\n", "100000\n", 2},       {"", "", std::nullopt},  {"100000", "0", std::nullopt},
        {"12abc", "100000", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(processorsOfQuota(c.quota, c.period), c.processors) << c.quota;
}

TEST(Processors, NeverMoreThanTheMachineNorFewerThanOne) {
    const size_t usable = usableProcessors();
    EXPECT_GE(usable, 1u);
    // 0 means the library cannot tell, so there is no upper bound to check.
    if (std::thread::hardware_concurrency() != 0) {
        EXPECT_LE(usable, std::thread::hardware_concurrency());
    }
}

}  // namespace
