// Points the freedesktop Trash of a test program at a temp folder, so a test
// that recycles never touches the user's trash. GLib reads XDG_DATA_HOME once
// per process, so register it before any test runs:
//   const auto* const trash = ::testing::AddGlobalTestEnvironment(new PrivateTrash);
// On Windows nothing is set here: under Wine the Recycle Bin is the host's
// trash, which the test runner points at the build folder (cmake/tests).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

class PrivateTrash : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
    // The trash's files folder; empty on Windows.
    static std::filesystem::path trashFiles();

private:
    std::filesystem::path folder_;
};
