/*
 * Checks that readSearchJson turns the engine's JSON answer into rows, and what it makes of text
 * in another shape. Malformed input shows up as an empty result, except that a missing final
 * bracket keeps the rows already read. The last test reads text written by the engine's own
 * escaper, so a change on either side that breaks the pair fails here.
 */
#include "app/window/search_json_reader.h"

#include <gtest/gtest.h>

#include "engine/core/json_escape.h"

namespace {

// Paths are escaped twice, once for C++ and once for JSON: four backslashes here are two in the
// JSON text and one in the row.
const char* const twoRows =
    "[{\"name\":\"a.txt\",\"path\":\"C:\\\\a.txt\",\"extension\":\"txt\",\"size\":12,\"createdUnix\":-5,"
    "\"modifiedUnix\":0,\"changedUnix\":7,\"isDirectory\":false,\"category\":6},"
    "{\"name\":\"d\",\"path\":\"C:\\\\d\",\"extension\":\"\",\"size\":0,\"createdUnix\":0,"
    "\"modifiedUnix\":0,\"changedUnix\":0,\"isDirectory\":true,\"category\":5}]";

TEST(SearchJsonReader, ReadsTheEngineShape) {
    const auto rows = readSearchJson(twoRows);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, u"a.txt");
    EXPECT_EQ(rows[0].path, u"C:\\a.txt");
    EXPECT_EQ(rows[0].size, 12u);
    // Times are signed, so a moment before 1970 is kept as a negative number; a negative size is
    // rejected below.
    EXPECT_EQ(rows[0].createdUnix, -5);
    EXPECT_EQ(rows[0].changedUnix, 7);
    EXPECT_FALSE(rows[0].isDirectory);
    EXPECT_TRUE(rows[1].isDirectory);
    EXPECT_EQ(rows[1].category, 5u);
    EXPECT_TRUE(readSearchJson("[]").empty());
    // Spaces and line breaks between tokens are skipped, and members may be left out.
    EXPECT_EQ(readSearchJson(" \n[ {\"name\" : \"x\" , \"isDirectory\" : true } ]").size(), 1u);
}

TEST(SearchJsonReader, RejectsOrKeeps) {
    const std::string full = twoRows;
    const struct {
        const char* what;
        std::string text;
        size_t rows;
    } cases[] = {
        {"unexpected member", "[{\"name\":\"a\",\"score\":3}]", 0},
        {"missing closing bracket keeps rows", full.substr(0, full.size() - 1), 2},
        {"cut inside an object", full.substr(0, full.size() - 20), 0},
        {"not an array", "{\"name\":\"a\"}", 0},
        {"signed size", "[{\"size\":-1}]", 0},
        {"bad literal", "[{\"isDirectory\":yes}]", 0},
        {"unknown escape", "[{\"name\":\"a\\qb\"}]", 0},
        {"short \\u", "[{\"name\":\"\\u12\"}]", 0},
        {"unterminated string", "[{\"name\":\"abc", 0},
        {"missing colon", "[{\"name\" \"a\"}]", 0},
        {"element not an object", "[1]", 0},
        {"empty text", "", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(readSearchJson(c.text).size(), c.rows) << c.what;
}

TEST(SearchJsonReader, DecodesEscapesAndPairs) {
    const auto rows = readSearchJson("[{\"name\":\"\\u00e9\\uD83D\\uDE00\\t\\/\\\"\\\\\",\"path\":\"caf\xC3\xA9\x01\"}]");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, u"\u00E9\U0001F600\t/\"\\");
    EXPECT_EQ(rows[0].path, u"caf\u00E9\u0001");  // control characters inside strings are accepted
}

TEST(SearchJsonReader, RoundTripsTheEngineEscaping) {
    const std::u16string name = u"a\"b\\c\td\u001b\u00e9/";
    std::string json = "[{\"name\":";
    // appendJsonString writes the surrounding quotes itself, so none are added here.
    appendJsonString(json, name);
    json += "}]";
    const auto rows = readSearchJson(json);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, name);
}

}  // namespace
