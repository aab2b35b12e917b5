/*
 * Drives the exported search functions as a caller would: text goes in, JSON comes out, and the
 * timing and last error are read afterwards. The index, the last error and the last timing live in
 * the engine and outlast a call, so tests install their own records and clear the error before
 * they rely on it. A refused search still answers an empty array, which makes the error text the
 * way to tell it from a search without matches.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "engine/core/engine_state.h"
#include "engine/core/errors.h"
#include "engine/core/index_install.h"
#include "engine/core/index_views.h"
#include "include/kestrion.h"

namespace {

// Leaves the size and date ranges fully open, so only the query, extensions and limit narrow the
// answer. The JSON is copied before it is freed, since the buffer is gone after that.
std::string searchText(const char* query, const char* extensions = nullptr, uint32_t limit = 0) {
    char* json = zent_search_files_json(query, extensions, 0, UINT64_MAX, INT64_MIN, INT64_MAX, limit, false, 0);
    EXPECT_NE(json, nullptr);
    std::string text = json ? json : "";
    zent_free_string(json);
    return text;
}

class SearchExports : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<FileRecord> records(2);
        records[0].path = u"C:\\docs\\a.txt";
        records[0].extension = u"txt";
        records[0].category = 6;
        records[0].size = 12;
        records[0].fileReference = 1;
        records[1].path = u"C:\\docs";
        records[1].isDirectory = true;
        records[1].category = 5;
        records[1].fileReference = 2;
        IndexWriteView index(engineState());
        installRecords(*index, std::move(records));
    }
    // The engine state is shared by the whole process, so the records are taken out again before
    // another test runs.
    void TearDown() override {
        IndexWriteView index(engineState());
        installRecords(*index, {});
    }
};

TEST_F(SearchExports, AnswerWithJsonAndTiming) {
    EXPECT_EQ(searchText("a.txt"),
              "[{\"name\":\"a.txt\",\"path\":\"C:\\\\docs\\\\a.txt\",\"extension\":\"txt\",\"size\":12,"
              "\"createdUnix\":0,\"modifiedUnix\":0,\"changedUnix\":0,\"isDirectory\":false,\"category\":6}]");
    SearchTiming timing{};
    ASSERT_TRUE(zent_get_last_search_timing(&timing));
    // Both records are looked at, but the folder C:\docs does not match a.txt.
    EXPECT_EQ(timing.inspected, 2u);
    EXPECT_EQ(timing.matched, 1u);
    EXPECT_EQ(timing.rowCount, 1u);
    EXPECT_FALSE(zent_get_last_search_timing(nullptr));
    EXPECT_TRUE(zent_cancel_search());
    EXPECT_EQ(searchText("nothing-like-this"), "[]");
}

TEST_F(SearchExports, InvalidExpressionAnswersAnEmptyArrayAndSaysWhy) {
    clearLastError();
    EXPECT_EQ(searchText("regex:(abc"), "[]");
    EXPECT_STREQ(zent_last_error(), "Invalid regex query.");
    SearchTiming timing{};
    ASSERT_TRUE(zent_get_last_search_timing(&timing));
    EXPECT_EQ(timing.inspected, 0u);
    // The next search that succeeds clears the search's own text, with rows or without.
    EXPECT_EQ(searchText("nothing-like-this"), "[]");
    EXPECT_STREQ(zent_last_error(), "");
    EXPECT_EQ(searchText("regex:(abc"), "[]");
    EXPECT_NE(searchText("docs"), "[]");
    EXPECT_STREQ(zent_last_error(), "");
    // A text that no search set stays.
    setLastError("Live updates paused because USN monitoring failed.");
    EXPECT_NE(searchText("docs"), "[]");
    EXPECT_STREQ(zent_last_error(), "Live updates paused because USN monitoring failed.");
    clearLastError();
}

// Texts past their limit are refused before any work, and each refusal says why.
TEST_F(SearchExports, RefusalsSayWhy) {
    // Exactly 32768 bytes must pass and 32769 must not. The limit covers the prefix as well, and
    // the 1 MiB expression gets the length message, not one about the expression.
    const std::string longest(32 * 1024, 'a');
    const struct {
        std::string query;
        std::string extensions;
        const char* error;
    } cases[] = {
        {longest, "", ""},
        {longest + "a", "", "The query is too long (the limit is 32 KiB)."},
        {"regex:" + std::string(1 << 20, 'a'), "", "The query is too long (the limit is 32 KiB)."},
        {"a.txt", std::string(32 * 1024 + 1, ';'), "The extension list is too long (the limit is 32 KiB)."},
        {"a.txt", std::string(32 * 1024, ';'), ""},
        {"regex:(a{65535}){65535}", "", "The regular expression is too large to search with."},
        {"regex:" + std::string(300, '(') + std::string(300, ')'), "", "The regular expression is too large to search with."},
        {"regex:(a", "", "Invalid regex query."},
    };
    for (const auto& c : cases) {
        // Cases that expect no error would otherwise see the text left by the case before them.
        clearLastError();
        const std::string json = searchText(c.query.c_str(), c.extensions.c_str());
        EXPECT_STREQ(zent_last_error(), c.error) << c.query.substr(0, 20);
        if (*c.error != '\0') {
            EXPECT_EQ(json, "[]") << c.query.substr(0, 20);
        }
    }
}

TEST_F(SearchExports, AnExpressionTooComplexToMatchAnswersAnEmptyArrayAndSaysWhy) {
    std::vector<FileRecord> records(1);
    // The name ends in an exclamation mark, so the second alternative would match it. The run of
    // forty a's makes the matcher give up first, and the search must report that instead of
    // claiming no match.
    records[0].path = u"C:\\docs\\" + std::u16string(40, u'a') + u"!";
    {
        IndexWriteView index(engineState());
        installRecords(*index, std::move(records));
    }
    clearLastError();
    EXPECT_EQ(searchText("regex:(a|aa)+c|!$"), "[]");
    EXPECT_STREQ(zent_last_error(), "The regular expression is too complex to search with.");
}

TEST_F(SearchExports, AnyQueryTextGivesJson) {
    std::string longWords;
    while (longWords.size() < 100000) longWords += "ab ";
    std::string longColons(100000, ':');
    std::string mixed;
    // Yields the values 1 to 255 and never 0, which would end the C string early. As 37 and 255
    // share no factor, each value turns up once in every 255 steps: 1, 38, 75 and so on.
    for (int i = 0; mixed.size() < 100000; ++i) mixed += static_cast<char>(1 + (i * 37) % 255);
    const std::string queries[] = {
        "\xFF\xFE name:\xC3 path:\xED\xA0\x80 re:\xF0\x9F",
        longWords,
        longColons,
        mixed,
        "re:" + std::string(5000, '('),
        "regex:(a|b" + std::string(3000, '*'),
        "fuzzy:" + std::string(60000, 'x'),
        "name:\"\" path:\"\" content:\"\" ext:\"\"",
    };
    // Several of these texts exceed the length limit or are not valid UTF-8. What counts is that
    // the answer is still an array, not which rows it holds.
    for (const std::string& query : queries) {
        const std::string json = searchText(query.c_str(), "\xFF;;.");
        ASSERT_FALSE(json.empty());
        EXPECT_EQ(json.front(), '[');
        EXPECT_EQ(json.back(), ']');
    }
    EXPECT_EQ(searchText(nullptr, nullptr, 1).front(), '[');
}

}  // namespace
