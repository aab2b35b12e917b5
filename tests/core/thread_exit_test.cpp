// Per-thread objects live as long as their thread and are released when it
// ends, on POSIX (a thread key) and Windows (fiber-local storage) alike.
#include "platform/thread_exit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::atomic<int> released{0};
std::vector<int> releaseOrder;  // written by the ending thread only

struct Probe {
    int uses = 0;
    ~Probe() { released.fetch_add(1); }
};

struct OtherProbe {
    ~OtherProbe() { releaseOrder.push_back(2); }
};

struct FirstProbe {
    ~FirstProbe() { releaseOrder.push_back(1); }
};

}  // namespace

TEST(PerThread, OneObjectPerThreadReleasedWhenTheThreadEnds) {
    released = 0;
    Probe* first = nullptr;
    std::thread([&] {
        first = &perThread<Probe>();
        ++perThread<Probe>().uses;
        EXPECT_EQ(&perThread<Probe>(), first);
        EXPECT_EQ(first->uses, 1);
        EXPECT_EQ(released.load(), 0);
    }).join();
    EXPECT_EQ(released.load(), 1);

    // Threads that end one after another, as the popup's search workers do.
    for (int i = 0; i < 20; ++i) {
        std::thread([] { perThread<Probe>().uses += 1; }).join();
    }
    EXPECT_EQ(released.load(), 21);

    // Newest first: a later object may use an earlier one while it goes.
    releaseOrder.clear();
    std::thread([] {
        perThread<FirstProbe>();
        perThread<OtherProbe>();
    }).join();
    EXPECT_EQ(releaseOrder, (std::vector<int>{2, 1}));
}
