// The shared search window for tests of the popup: its load finished and the
// index poll stopped, so that the test owns the status line and the rows.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include "app/window/win32/search_window.h"

namespace apptest {

class PopupTest : public ::testing::Test {
protected:
    // Derived fixtures return when HasFatalFailure() after calling it.
    void SetUp() override;
    // Restarts the poll; derived fixtures hide the popup and undo their own
    // changes first.
    void TearDown() override;

    HWND window_ = nullptr;
    SearchWindow* w_ = nullptr;
};

}  // namespace apptest
