#include "tests/windows/popup_fixture.h"

#include "tests/windows/app_test_support.h"

namespace apptest {

void PopupTest::SetUp() {
    window_ = sharedSearchWindow();
    ASSERT_TRUE(window_);
    w_ = &searchWindow();
    // The load begun at creation ends first (it may start indexing, which empties the rows).
    pumpMessages(10000, [&] { return !w_->engineLoading; });
    // No poll meanwhile: an index becoming ready would search and rewrite the status line.
    KillTimer(window_, TIMER_INDEX_POLL);
    w_->clicks = PopupClickState{};
}

void PopupTest::TearDown() { SetTimer(window_, TIMER_INDEX_POLL, indexPollMs, nullptr); }

}  // namespace apptest
