// File names on Linux that the engine's path form (UTF-16, backslash as
// separator) cannot carry one to one: bytes that are not UTF-8 and names with
// a backslash. They stay out of the index with their subtrees, so every path
// the engine shows, passed back to delete, content search or the duplicate
// finder, reaches exactly the file its row was made from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/window/search_json_reader.h"
#include "base/utf_text.h"
#include "engine/core/json_escape.h"
#include "include/kestrion.h"
#include "platform/native_path.h"
#include "tests/support/eventually.h"
#include "tests/support/indexing_session.h"
#include "tests/support/temp_tree.h"

namespace fs = std::filesystem;

namespace {

std::string take(char* text) {
    std::string copy = text ? text : "(null)";
    zent_free_string(text);
    return copy;
}

std::vector<ParsedRow> search(const char* query) {
    return readSearchJson(take(zent_search_files_json(query, "", 0, UINT64_MAX, INT64_MIN, INT64_MAX, 100, false, 0)));
}

std::string quoted(const std::u16string& path) {
    std::string text;
    appendJsonString(text, path);
    return text;
}

// Raw bytes for a name; fs::path would treat them as the narrow encoding anyway.
void writeRaw(const std::string& nativePath, const std::string& content) {
    std::ofstream(nativePath, std::ios::binary) << content;
}

class NameRoundTrip : public ::testing::Test {
protected:
    IndexingSession session;
    TempTree tree{u'T'};
    std::string root = tree.nativePath().string();

    // The aliases found on main: a decoy beside a real docs/thesis.txt, and
    // three names that all decoded to photo\uFFFD.jpg.
    void SetUp() override {
        tree.writeFile("docs/thesis.txt", "the real thesis");
        writeRaw(root + "/docs\\thesis.txt", "decoy: not this");
        writeRaw(root + "/photo\xff.jpg", "same picture");
        writeRaw(root + "/photo\xfe.jpg", "same picture");
        writeRaw(root + "/photo\xef\xbf\xbd.jpg", "same picture");
        writeRaw(root + "/copy.jpg", "same picture");
        fs::create_directory(root + "/bad\xc0\xaf" "dir");  // an overlong '/'
        writeRaw(root + "/bad\xc0\xaf" "dir/inner.txt", "hidden below");
        fs::create_directory(root + "/back\\slash");
        writeRaw(root + "/back\\slash/inner.txt", "hidden below");
        ASSERT_TRUE(zent_start_indexing("T", true, false)) << zent_last_error();
        ASSERT_TRUE(indexingThreadsEnded());
        ASSERT_TRUE(zent_is_index_ready()) << zent_last_error();
    }
};

TEST_F(NameRoundTrip, EveryShownPathMapsBackToItsOwnFileAndUncarriedNamesStayOut) {
    const struct {
        std::string native;  // relative, raw bytes
        bool carried;
    } cases[] = {
        {"docs", true},
        {"docs/thesis.txt", true},
        {"photo\xef\xbf\xbd.jpg", true},  // a real U+FFFD is an ordinary name
        {"copy.jpg", true},
        {"docs\\thesis.txt", false},
        {"photo\xff.jpg", false},
        {"photo\xfe.jpg", false},
        {"bad\xc0\xaf" "dir", false},
        {"back\\slash", false},
    };
    std::vector<std::u16string> shown;
    for (const ParsedRow& row : search("")) shown.push_back(row.path);
    EXPECT_EQ(shown.size(), 4u);  // the carried cases; nothing below an uncarried folder
    for (const auto& c : cases) {
        const std::string native = root + "/" + c.native;
        const std::u16string engine = fromNativePath(native);
        if (!c.carried) {
            EXPECT_TRUE(engine.empty()) << c.native;
            continue;
        }
        // native -> engine path -> JSON text -> engine path -> native
        EXPECT_EQ(std::count(shown.begin(), shown.end(), engine), 1) << c.native;
        const std::vector<ParsedRow> back = readSearchJson("[{\"path\":" + quoted(engine) + "}]");
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(toNativePath(back[0].path), native) << c.native;
    }
}

TEST_F(NameRoundTrip, ContentSearchAndDuplicatesSeeOnlyTheRowsOwnFiles) {
    std::vector<std::u16string> found;
    for (const ParsedRow& row : search("content:thesis")) found.push_back(row.path);
    EXPECT_EQ(found, std::vector<std::u16string>{u"T:\\docs\\thesis.txt"});
    EXPECT_TRUE(search("content:decoy").empty());
    EXPECT_TRUE(search("content:below").empty());

    // One carried copy beside copy.jpg: a pair, not four.
    const std::string groups = take(zent_find_duplicates_json(1, 10, 10));
    EXPECT_NE(groups.find("\"fileCount\":2,"), std::string::npos) << groups;
    EXPECT_NE(groups.find(quoted(u"T:\\photo\uFFFD.jpg")), std::string::npos) << groups;
    EXPECT_NE(groups.find(quoted(u"T:\\copy.jpg")), std::string::npos) << groups;
    EXPECT_EQ(groups.find("thesis"), std::string::npos) << groups;
}

TEST_F(NameRoundTrip, DeleteReachesExactlyTheRowsFile) {
    for (const ParsedRow& row : search("photo")) {
        ASSERT_TRUE(zent_delete_path(wideToUtf8(row.path).c_str(), false)) << zent_last_error();
    }
    EXPECT_FALSE(fs::exists(root + "/photo\xef\xbf\xbd.jpg"));
    EXPECT_TRUE(fs::exists(root + "/photo\xff.jpg"));
    EXPECT_TRUE(fs::exists(root + "/photo\xfe.jpg"));

    ASSERT_TRUE(zent_delete_path("T:\\docs\\thesis.txt", false)) << zent_last_error();
    EXPECT_FALSE(fs::exists(root + "/docs/thesis.txt"));
    EXPECT_TRUE(fs::exists(root + "/docs\\thesis.txt"));

    // Bytes that are not UTF-8 name no indexed file: refused, nothing touched.
    writeRaw(root + "/photo\xef\xbf\xbd.jpg", "again");
    // The drive's watcher adds it back; count once it has, or its row could
    // arrive between the count and the check.
    ASSERT_TRUE(eventually([] { return search("photo").size() == 1; }));
    const int64_t count = zent_indexed_file_count();
    EXPECT_FALSE(zent_delete_path("T:\\photo\xff.jpg", false));
    EXPECT_EQ(std::string(zent_last_error()).rfind("Delete failed: path not found. (", 0), 0u) << zent_last_error();
    EXPECT_TRUE(fs::exists(root + "/photo\xff.jpg"));
    EXPECT_TRUE(fs::exists(root + "/photo\xef\xbf\xbd.jpg"));
    EXPECT_EQ(zent_indexed_file_count(), count);
}

}  // namespace
