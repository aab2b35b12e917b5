// The built engine seen from a host: loaded as a module, called by name.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>

#include "tests/host/engine_api.h"

namespace {

// The static local is built on the first call, so the tests of one process share a single table of
// exports. A failed load is recorded as a test failure, but the table is still returned.
EngineApi& api() {
    static EngineApi loaded = [] {
        EngineApi engine;
        std::string error;
        EXPECT_TRUE(loadEngine(engine, error)) << error;
        return engine;
    }();
    return loaded;
}

TEST(ExportsHost, StateExportsAnswerBeforeAnythingRuns) {
    EngineApi& engine = api();
    ASSERT_NE(engine.lastError, nullptr);
    const char* error = engine.lastError();
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error, "");
    engine.freeString(nullptr);
    EXPECT_FALSE(engine.isIndexing());
    EXPECT_FALSE(engine.isIndexReady());
    EXPECT_EQ(engine.indexedFileCount(), 0);
    // Reading the revision must not change it, so two reads in a row agree.
    EXPECT_EQ(engine.indexRevision(), engine.indexRevision());
}

TEST(ExportsHost, EachThreadHasItsOwnLastErrorBuffer) {
    EngineApi& engine = api();
    const char* mine = engine.lastError();
    const char* theirs = nullptr;
    std::thread other([&] { theirs = engine.lastError(); });
    // The join makes the write to theirs visible here. The other thread has ended by then, so its
    // pointer is compared but not read through.
    other.join();
    ASSERT_NE(theirs, nullptr);
    EXPECT_NE(mine, theirs);
}

TEST(ExportsHost, SearchAnswersBeforeAnIndexExists) {
    EngineApi& engine = api();
    ASSERT_NE(engine.searchFilesJson, nullptr);
    char* rows = engine.searchFilesJson("report", nullptr, 0, UINT64_MAX, INT64_MIN, INT64_MAX, 20, false, 0);
    ASSERT_NE(rows, nullptr);
    EXPECT_STREQ(rows, "[]");
    engine.freeString(rows);
    // The unclosed group gives the same "[]" as a search without an index, so lastError is what
    // tells a bad query from an empty result.
    char* invalid = engine.searchFilesJson("regex:(abc", nullptr, 0, UINT64_MAX, INT64_MIN, INT64_MAX, 20, false, 0);
    ASSERT_NE(invalid, nullptr);
    EXPECT_STREQ(invalid, "[]");
    engine.freeString(invalid);
    EXPECT_STREQ(engine.lastError(), "Invalid regex query.");
    EXPECT_FALSE(engine.getLastSearchTiming(nullptr));
    EXPECT_TRUE(engine.cancelSearch());
}

}  // namespace
