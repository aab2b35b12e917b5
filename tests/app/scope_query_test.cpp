#include "app/window/scope_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/window/result_row.h"
#include "app/window/search_json_reader.h"
#include "base/utf_text.h"
#include "include/kestrion.h"
#include "tests/support/installed_records.h"

namespace {

constexpr char16_t scope[] = u"C:\\Data Set (1)";

FileRecord record(std::u16string path, bool folder = false) {
    FileRecord r;
    r.isDirectory = folder;
    r.category = folder ? 5 : 6;
    const size_t dot = path.rfind(u'.');
    if (!folder && dot != std::u16string::npos && dot > path.rfind(u'\\')) r.extension = path.substr(dot + 1);
    r.path = std::move(path);
    return r;
}

// The folder, its files and a folder below it, named in another letter case.
std::vector<FileRecord> folderRecords() {
    std::vector<FileRecord> records{record(scope, true), record(u"c:\\data set (1)\\Deep", true),
                                    record(u"c:\\data set (1)\\Deep\\f99 notes.md")};
    for (int i = 0; i < 30; ++i) {
        records.push_back(record(std::u16string(scope) + u"\\f" + std::u16string(1, u'0' + i / 10) +
                                 std::u16string(1, u'0' + i % 10) + u".txt"));
    }
    return records;
}

std::set<std::u16string> answer(const std::u16string& query, bool scoped) {
    const std::string text = wideToUtf8(scoped ? scopedQuery(query, scope) : query);
    char* json = zent_search_files_json(text.c_str(), nullptr, 0, UINT64_MAX, INT64_MIN, INT64_MAX, 2000, false, 0);
    std::set<std::u16string> paths;
    if (!json) return paths;
    for (const ParsedRow& row : readSearchJson(json)) {
        if (isInScope(row.path, scope)) paths.insert(row.path);
    }
    zent_free_string(json);
    return paths;
}

const std::u16string queries[] = {u"*",       u"*.txt",    u"f0",       u"ext:txt",        u"fuzzy:f01",
                                  u"path:deep", u"notes f99", u"regex:^f\\d+", u"c:\\data set", u"Deep"};

// Every query answers the same rows in folder scope as it would if the
// folder were all the drive held, though 3,000 other entries come first.
TEST(ScopeQuery, TheFolderKeepsItsRowsAgainstTheRestOfTheDrive) {
    std::map<std::u16string, std::set<std::u16string>> alone;
    {
        InstalledRecords installed(folderRecords());
        for (const std::u16string& query : queries) alone[query] = answer(query, false);
    }
    ASSERT_EQ(alone[u"*"].size(), 33u);
    std::vector<FileRecord> drive;
    // Shorter paths rank first, and siblings only start like the folder.
    for (int i = 0; i < 3000; ++i) drive.push_back(record(u"C:\\a\\f" + std::u16string(1, u'a' + i % 26) + u".txt"));
    drive.push_back(record(u"C:\\Data Set (1)x\\f00.txt"));
    drive.push_back(record(u"C:\\Data Set (12\\f00.txt"));
    for (FileRecord& r : folderRecords()) drive.push_back(std::move(r));
    InstalledRecords installed(std::move(drive));
    // Filtered only after the answer, the folder keeps few of its rows.
    EXPECT_LT(answer(u"*", false).size(), 10u);
    for (const std::u16string& query : queries) {
        SCOPED_TRACE(wideToUtf8(query));
        EXPECT_EQ(answer(query, true), alone[query]);
    }
    // `*` is everything path: of the folder holds.
    EXPECT_EQ(answer(u"*", true), answer(u"path:\"" + std::u16string(scope) + u"\"", false));
}

TEST(ScopeQuery, TheTextTheEngineIsAsked) {
    EXPECT_EQ(scopedQuery(u"*", u""), u"*");
    EXPECT_EQ(scopedQuery(u"report", u"C:\\My Files"), u"regex:\"^C\\:\\\\My\\ Files(?![^\\\\])\" report");
    EXPECT_EQ(scopedQuery(u"x", u"D:\\"), u"regex:\"^D\\:\\\\\" x");
    EXPECT_EQ(scopedQuery(u"x", u"C:\\Ünï+"), u"regex:\"^C\\:\\\\Ünï\\+(?![^\\\\])\" x");
}

}  // namespace
