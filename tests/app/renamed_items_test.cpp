/*
 * Checks how result rows keep up with renames that an answer may not reflect yet. rememberRename
 * records the renames in order; followRenames then takes an answer's rows, that record and a
 * callback telling whether a path exists, and moves, keeps or drops rows accordingly. applyRename
 * moves rows already held, without asking about the disk. The disk here is a set of paths, so the
 * tests touch no real files.
 */
#include "app/window/renamed_items.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <set>

namespace {

// The extension is taken from the name, not the path, so a dot in a folder's name is not mistaken
// for one. Without a backslash, rfind gives npos and npos + 1 wraps to 0, which makes the whole
// path the name.
ResultRow fileRow(std::u16string path) {
    ParsedRow parsed;
    parsed.path = path;
    parsed.name = path.substr(path.rfind(u'\\') + 1);
    const size_t dot = parsed.name.rfind(u'.');
    if (dot != std::u16string::npos) parsed.extension = parsed.name.substr(dot + 1);
    return toResultRow(parsed);
}

std::vector<std::u16string> pathsOf(const std::vector<ResultRow>& rows) {
    std::vector<std::u16string> paths;
    for (const ResultRow& row : rows) paths.push_back(row.fullPath);
    return paths;
}

// The answer after a rename and a later delete still holds the old path: the
// row shows the renamed item, as the disk has it.
TEST(RenamedItems, AnAnswerWithTheOldPathShowsTheRenamedItem) {
    RenamedItems items;
    rememberRename(items, {u"C:\\data\\draft.txt", u"C:\\data\\final.md", false});
    const std::set<std::u16string> disk = {u"C:\\data\\final.md", u"C:\\data\\keep.txt"};
    const auto exists = [&](std::u16string_view path) { return disk.count(std::u16string(path)) != 0; };
    // keep.txt has no recorded rename and keeps its place, so the renamed row is expected at index
    // 1.
    const std::vector<ResultRow> shown =
        followRenames({fileRow(u"C:\\data\\keep.txt"), fileRow(u"C:\\data\\draft.txt")}, items, exists);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].name, u"final.md");
    EXPECT_EQ(shown[1].fullPath, u"C:\\data\\final.md");
    EXPECT_EQ(shown[1].extensionText, u"md");
    EXPECT_EQ(shown[1].folderText, u"C:\\data");
    EXPECT_EQ(shown[1].category, viewDocument);
}

TEST(RenamedItems, EachRowAsTheDiskHasIt) {
    RenamedItems items;
    rememberRename(items, {u"C:\\data\\a.txt", u"C:\\data\\b.txt", false});
    // The order of recording matters: a.txt leads to b.txt and only then to c.txt. b.txt is not on
    // the disk below, so stopping after one rename would end at a path that does not exist.
    rememberRename(items, {u"C:\\data\\b.txt", u"C:\\data\\c.txt", false});  // renamed twice
    rememberRename(items, {u"C:\\Docs", u"C:\\Papers", true});
    rememberRename(items, {u"C:\\x\\case.txt", u"C:\\x\\CASE.txt", false});
    rememberRename(items, {u"C:\\x\\gone.txt", u"C:\\x\\moved away.txt", false});
    // Both of these paths are on the disk below, so the old one names an item of its own and its
    // row has to stay.
    rememberRename(items, {u"C:\\x\\again.txt", u"C:\\x\\renamed.txt", false});
    const std::set<std::u16string> disk = {u"C:\\data\\c.txt",     u"C:\\Papers\\deep\\n.txt", u"C:\\x\\CASE.txt",
                                           u"C:\\x\\again.txt",   u"C:\\x\\renamed.txt",     u"C:\\Docs2\\k.txt",
                                           u"C:\\Papers\\known.txt"};
    const auto exists = [&](std::u16string_view path) {
        // Case-insensitive, as NTFS answers.
        for (const std::u16string& p : disk) {
            // The sizes are compared first because std::equal is given only the start of path and
            // would read past its end if p were longer.
            if (p.size() == path.size() && std::equal(p.begin(), p.end(), path.begin(), [](char16_t a, char16_t b) {
                    return std::towupper(a) == std::towupper(b);
                })) {
                return true;
            }
        }
        return false;
    };
    // Eight rows go in and six come out: gone.txt is dropped, and Docs\known.txt becomes
    // Papers\known.txt, which the answer already holds.
    const std::vector<ResultRow> shown = followRenames(
        {fileRow(u"C:\\data\\a.txt"), fileRow(u"c:\\docs\\deep\\n.txt"), fileRow(u"C:\\Docs2\\k.txt"),
         fileRow(u"C:\\x\\case.txt"), fileRow(u"C:\\x\\gone.txt"), fileRow(u"C:\\x\\again.txt"),
         fileRow(u"C:\\Papers\\known.txt"), fileRow(u"C:\\Docs\\known.txt")},
        items, exists);
    EXPECT_EQ(pathsOf(shown), (std::vector<std::u16string>{
                                  u"C:\\data\\c.txt",          // both renames, in order
                                  u"C:\\Papers\\deep\\n.txt",  // below a renamed folder, matched ignoring case
                                  u"C:\\Docs2\\k.txt",         // a sibling that only starts alike
                                  u"C:\\x\\CASE.txt",          // a change of case: the old name answers too
                                  // gone.txt: neither path exists
                                  u"C:\\x\\again.txt",         // made again under the old name
                                  u"C:\\Papers\\known.txt",    // the index knew the new path already: once
                              }));
    EXPECT_EQ(shown[1].folderText, u"C:\\Papers\\deep");
    EXPECT_EQ(shown[1].name, u"n.txt");
}

TEST(RenamedItems, ARenameJustDoneMovesTheRowsAtAndBelowIt) {
    std::vector<ResultRow> rows = {fileRow(u"C:\\Docs"), fileRow(u"C:\\Docs\\a.txt"), fileRow(u"C:\\Docs2\\b.txt")};
    rows[0].isDirectory = true;
    // The folder's own row moves along with the row below it. Docs2 starts with the same letters
    // but has no backslash after Docs, so it stays.
    applyRename(rows, {u"C:\\Docs", u"C:\\Papers", true});
    EXPECT_EQ(pathsOf(rows), (std::vector<std::u16string>{u"C:\\Papers", u"C:\\Papers\\a.txt", u"C:\\Docs2\\b.txt"}));
    EXPECT_EQ(rows[0].name, u"Papers");
    EXPECT_EQ(rows[1].folderText, u"C:\\Papers");

    RenamedItems items;
    // The last pass has i = 69, and 69 % 26 = 17 gives the letter r, which is the old path
    // expected at the back.
    for (int i = 0; i < 70; ++i) rememberRename(items, {u"C:\\" + std::u16string(1, u'a' + i % 26), u"C:\\z", false});
    EXPECT_EQ(items.size(), renamedItemsKept);
    EXPECT_EQ(items.back().oldPath, u"C:\\r");  // the newest are kept
}

}  // namespace
