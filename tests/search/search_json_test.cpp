/*
 * Compares the JSON writer's output with exact strings, so a change in member order, spacing,
 * number format or escaping fails here.
 */
#include "engine/search/search_json.h"

#include <gtest/gtest.h>

namespace {

SearchRow row(std::u16string name, std::u16string path, std::u16string extension = u"") {
    SearchRow r;
    r.name = std::move(name);
    r.path = std::move(path);
    r.extension = std::move(extension);
    r.category = 6;
    return r;
}

TEST(SearchJson, NoRowsIsAnEmptyArray) { EXPECT_EQ(writeSearchJson({}), "[]"); }

TEST(SearchJson, WritesEveryMemberInOrderWithoutWhiteSpace) {
    SearchRow file = row(u"a.txt", u"C:\\a.txt", u"txt");
    file.size = 12;
    file.score = 999;  // never written
    SearchRow folder = row(u"", u"C:\\");
    folder.isDirectory = true;
    folder.category = 5;
    folder.createdUnix = -5;  // a caller's negative time keeps its sign
    folder.modifiedUnix = 1700000000;
    // The largest signed 64-bit value must come out digit for digit; a detour through a double
    // would round it.
    folder.changedUnix = 9223372036854775807;
    EXPECT_EQ(writeSearchJson({file, folder}),
              "[{\"name\":\"a.txt\",\"path\":\"C:\\\\a.txt\",\"extension\":\"txt\",\"size\":12,\"createdUnix\":0,"
              "\"modifiedUnix\":0,\"changedUnix\":0,\"isDirectory\":false,\"category\":6},"
              "{\"name\":\"\",\"path\":\"C:\\\\\",\"extension\":\"\",\"size\":0,\"createdUnix\":-5,"
              "\"modifiedUnix\":1700000000,\"changedUnix\":9223372036854775807,\"isDirectory\":true,\"category\":5}]");
}

TEST(SearchJson, EscapesControlsQuotesAndBackslashesButNotUtf8) {
    SearchRow r = row(u"t\tb\x1B" u"é/", u"C:\\a\"b");
    // The largest unsigned 64-bit value; written as signed it would come out as -1.
    r.size = 18446744073709551615ULL;
    EXPECT_EQ(writeSearchJson({r}),
              "[{\"name\":\"t\\tb\\u001b\xC3\xA9/\",\"path\":\"C:\\\\a\\\"b\",\"extension\":\"\","
              "\"size\":18446744073709551615,\"createdUnix\":0,\"modifiedUnix\":0,\"changedUnix\":0,"
              "\"isDirectory\":false,\"category\":6}]");
}

}  // namespace
