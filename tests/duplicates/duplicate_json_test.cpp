/*
 * Pins the exact JSON of the scan status and of the group list, down to key order, number format
 * and escaping. Both writers get hand-filled structs, so no scan or file is involved and values a
 * scan would rarely give can be tried.
 */
#include "engine/duplicates/duplicate_json.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

TEST(DuplicateJson, StatusPercentHasTwoDecimalsAndAPoint) {
    // A locale with a decimal comma must not change the text.
    const bool commaLocale = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr ||
                             std::setlocale(LC_ALL, "German_Germany.1252") != nullptr;
    struct Case {
        uint64_t scanned, total;
        const char* percent;
    };
    // 0 of 0 gives 0.00 rather than a division by zero, 2 of 3 (66.666...) rounds up to 66.67, and
    // 9 of 7 is capped at 100.00.
    const Case cases[] = {{0, 0, "0.00"}, {1, 3, "33.33"}, {2, 3, "66.67"}, {7, 7, "100.00"}, {9, 7, "100.00"}};
    // Where neither locale is installed the loop still runs, but proves nothing about the comma; a
    // failure prints the flag to tell the two apart.
    for (const Case& c : cases) {
        DuplicateStatus status;
        status.scannedFiles = c.scanned;
        status.totalFiles = c.total;
        const std::string text = writeDuplicateStatusJson(status);
        EXPECT_EQ(text, "{\"running\":false,\"cancelRequested\":false,\"scannedFiles\":" + std::to_string(c.scanned) +
                            ",\"totalFiles\":" + std::to_string(c.total) + ",\"groupsFound\":0,\"progressPercent\":" +
                            c.percent + "}")
            << commaLocale;
    }
    // The locale is process-wide, so it is put back before other tests run.
    std::setlocale(LC_ALL, "C");
    DuplicateStatus busy{true, true, 5, 10, 2};
    EXPECT_EQ(writeDuplicateStatusJson(busy),
              "{\"running\":true,\"cancelRequested\":true,\"scannedFiles\":5,\"totalFiles\":10,\"groupsFound\":2,"
              "\"progressPercent\":50.00}");
}

TEST(DuplicateJson, GroupsTextIsExactAndEscapesLikeSearchResults) {
    EXPECT_EQ(writeDuplicateGroupsJson({}), "[]");
    DuplicateGroup first;
    first.groupId = "0000000000000003-00000000000000ff-00000000";
    first.size = 3;
    first.totalBytes = 6;
    first.fileCount = 2;
    // A negative time, before 1970, must keep its sign.
    first.files = {{u"a\"b", u"C:\\x\\a\"b", 3, 1700000000, -5}, {u"\u00e9\t", u"C:\\\u00e9\t", 3, 0, 0}};
    DuplicateGroup second = first;
    // The count is written from its own field: 500 files are reported though only one is listed,
    // so a shortened list still shows the full number.
    second.fileCount = 500;
    second.files.resize(1);
    EXPECT_EQ(writeDuplicateGroupsJson({first, second}),
              "[{\"groupId\":\"0000000000000003-00000000000000ff-00000000\",\"size\":3,\"totalBytes\":6,"
              "\"fileCount\":2,\"files\":[{\"name\":\"a\\\"b\",\"path\":\"C:\\\\x\\\\a\\\"b\",\"size\":3,"
              "\"createdUnix\":1700000000,\"modifiedUnix\":-5},{\"name\":\"\xC3\xA9\\t\",\"path\":\"C:\\\\\xC3\xA9\\t\","
              "\"size\":3,\"createdUnix\":0,\"modifiedUnix\":0}]},"
              "{\"groupId\":\"0000000000000003-00000000000000ff-00000000\",\"size\":3,\"totalBytes\":6,"
              "\"fileCount\":500,\"files\":[{\"name\":\"a\\\"b\",\"path\":\"C:\\\\x\\\\a\\\"b\",\"size\":3,"
              "\"createdUnix\":1700000000,\"modifiedUnix\":-5}]}]");
}

}  // namespace
