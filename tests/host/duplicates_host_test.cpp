// The duplicate finder's exports seen from a host that never scanned.
#include <gtest/gtest.h>

#include <string>

#include "tests/host/engine_api.h"

namespace {

TEST(DuplicatesHost, IdleEngineReportsNoScan) {
    EngineApi engine;
    std::string error;
    ASSERT_TRUE(loadEngine(engine, error)) << error;
    char* status = engine.duplicateScanStatusJson();
    ASSERT_NE(status, nullptr);
    EXPECT_STREQ(status, "{\"running\":false,\"cancelRequested\":false,\"scannedFiles\":0,\"totalFiles\":0,"
                         "\"groupsFound\":0,\"progressPercent\":0.00}");
    engine.freeString(status);
    EXPECT_FALSE(engine.cancelDuplicateScan());
}

}  // namespace
