/*
 * Checks how a parsed row becomes the row the window shows, and the helpers that work on such
 * rows. toResultRow derives the texts and the category, projectRows narrows a list by folder scope
 * and selected categories, engineCategoryMask turns the same kind of selection into the engine's
 * bits, and renamedRow derives a row again from a new path. Sizes and the refresh log line are
 * compared as exact text, so a change in wording or spacing fails here.
 */
#include "app/window/result_row.h"

#include <gtest/gtest.h>

#include "app/window/detail_text.h"
#include "app/window/refresh_log.h"

namespace {

// The caller passes the extension instead of having it cut from the name, so a test can give a
// folder one and see it ignored. The name is cut from parsed.path because path has been moved from
// by then.
ResultRow row(std::u16string path, bool isDirectory = false, std::u16string extension = {}) {
    ParsedRow parsed;
    parsed.path = std::move(path);
    parsed.name = parsed.path.substr(parsed.path.rfind(u'\\') + 1);
    parsed.isDirectory = isDirectory;
    parsed.extension = std::move(extension);
    return toResultRow(parsed);
}

TEST(ResultRow, ViewCategories) {
    const struct {
        bool isDirectory;
        const char16_t* extension;
        ViewCategory category;
    } cases[] = {
        {true, u"mp4", viewFolder},      {false, u"mp4", viewVideo},     {false, u"MP3", viewAudio},
        {false, u".7z", viewCompressed}, {false, u"pdf", viewDocument},  {false, u"", viewDocument},
        {false, u"xyz", viewDocument},   {false, u"lnk", viewExecutable}, {false, u"JPEG", viewImage},
    };
    // The folder flag wins over the extension, letter case and a leading dot make no difference,
    // and an empty or unknown extension counts as a document.
    for (const auto& c : cases) EXPECT_EQ(viewCategoryOf(c.isDirectory, c.extension), c.category);
}

TEST(ResultRow, MadeFromTheParsedRow) {
    const ResultRow file = row(u"C:\\Users\\bob\\a.txt", false, u"txt");
    EXPECT_EQ(file.folderText, u"C:\\Users\\bob");
    EXPECT_EQ(file.extensionText, u"txt");
    // A parsed row gives a file no size text, while a folder gets its dash at once.
    EXPECT_EQ(file.sizeText, u"");
    const ResultRow folder = row(u"C:\\Users", true, u"old");
    EXPECT_EQ(folder.extensionText, u"<DIR>");
    EXPECT_EQ(folder.sizeText, u"-");
    EXPECT_EQ(folder.category, viewFolder);
    // With no backslash to cut at, the folder text is the whole path.
    EXPECT_EQ(row(u"nobackslash").folderText, u"nobackslash");
}

TEST(ResultRow, ProjectRowsByScopeAndCategory) {
    const std::vector<ResultRow> rows = {row(u"C:\\Users\\bob\\a.txt", false, u"txt"), row(u"C:\\Users\\bob", true),
                                         row(u"C:\\Users\\bobby\\a.txt", false, u"txt"),
                                         row(u"C:\\Users\\BOB\\song.mp3", false, u"mp3"), row(u"D:\\x\\noext")};
    // With no category selected the filter admits every category, so the scope alone decides here.
    CategorySelection none{};
    EXPECT_EQ(projectRows(rows, u"", none).size(), 5u);
    // The scope ignores letter case and includes the folder's own row, which makes three: a.txt,
    // bob itself and BOB\song.mp3. bobby is left out because the match must end at a whole folder
    // name.
    const auto scoped = projectRows(rows, u"c:\\users\\bob", none);
    ASSERT_EQ(scoped.size(), 3u);
    EXPECT_EQ(scoped[2].fullPath, u"C:\\Users\\BOB\\song.mp3");

    CategorySelection documents{};
    documents[viewDocument] = true;
    const auto docs = projectRows(rows, u"", documents);
    ASSERT_EQ(docs.size(), 3u);  // files without an extension are documents too
    EXPECT_EQ(docs[2].fullPath, u"D:\\x\\noext");

    // A drive root scope admits everything on that drive.
    EXPECT_EQ(projectRows(rows, u"C:\\", none).size(), 4u);
    EXPECT_TRUE(isInScope(u"C:\\", u"C:\\"));
    EXPECT_FALSE(isInScope(u"D:\\x", u"C:\\"));
}

TEST(DetailText, SizesInPowersOfTwo) {
    EXPECT_EQ(formatSize(1536), u"1.5 KB");
    EXPECT_EQ(formatSize(1023), u"1023 B");
    EXPECT_EQ(formatSize(0), u"0 B");
    EXPECT_EQ(formatSize(1048576), u"1.0 MB");
    // The ULL suffix is needed: 3 << 30 is 3221225472, more than a 32-bit int can hold.
    EXPECT_EQ(formatSize(3ULL << 30), u"3.0 GB");
    EXPECT_EQ(formatSize(5ULL << 40), u"5.0 TB");
}

TEST(RefreshLog, LineFormatAndCut) {
    RefreshTiming timing;
    // Filled by position, in the order the log line prints them: backend, scan, json, parse, map,
    // project, inspected, matched and the two row counts. Reordering the struct's fields would
    // shift these values without a compile error.
    timing.search = {10, 4, 1, 2, 3, 1, 1000, 20, 20, 20};
    timing.clearMs = 1;
    timing.searchMs = 16;
    timing.rebuildMs = 2;
    timing.totalMs = 18;
    timing.shown = 20;
    EXPECT_EQ(formatRefreshLog(u"rep", timing),
              u"[Kestrion] RefreshResults query=\"rep\" total=18ms clear=1ms search=16ms (backend=10ms scan=4ms "
              u"json=1ms parse=2ms map=3ms project=1ms inspected=1000 matched=20 rows=20->20) rebuild=2ms shown=20\n");
    const std::u16string longQuery(2000, u'x');
    // The limit applies to the whole line, not to the query alone: 2000 characters of query still
    // give 767 in all.
    EXPECT_EQ(formatRefreshLog(longQuery, timing).size(), 767u);
}

TEST(ResultRow, EngineCategoryMaskMapsTheWindowsToggles) {
    const struct {
        std::initializer_list<int> selected;
        uint32_t mask;
    } cases[] = {
        {{}, 0xFFFFFFFFu},              // none selected: every category
        {{viewVideo}, 1u << 0},
        {{viewAudio}, 1u << 1},
        {{viewCompressed}, 1u << 2},
        {{viewDocument}, 1u << 6},      // the engine's Other
        {{viewExecutable}, 1u << 4},
        {{viewFolder}, 1u << 5},
        {{viewImage}, 1u << 3},         // the engine's Image is 3
        {{viewDocument, viewImage}, (1u << 6) | (1u << 3)},
    };
    for (const auto& c : cases) {
        // A fresh selection for each case, so toggles set by an earlier one do not add bits to the
        // next mask.
        CategorySelection selection{};
        for (int i : c.selected) selection[i] = true;
        EXPECT_EQ(engineCategoryMask(selection), c.mask);
    }
}

TEST(ResultRow, ARenamedRowFollowsItsNewName) {
    ResultRow file = row(u"C:\\docs\\notes.txt", false, u"txt");
    // Set by hand so that it can be seen to survive: a rename changes what depends on the path,
    // while the size and the loaded flag are carried over.
    file.sizeText = u"2.0 KB";
    file.detailsLoaded = true;
    const ResultRow song = renamedRow(file, u"C:\\docs\\Tune.MP3");
    EXPECT_EQ(song.name, u"Tune.MP3");
    EXPECT_EQ(song.fullPath, u"C:\\docs\\Tune.MP3");
    // The extension text is lowercased, though the name keeps MP3 as typed.
    EXPECT_EQ(song.extensionText, u"mp3");
    EXPECT_EQ(song.category, viewAudio);
    EXPECT_EQ(song.folderText, u"C:\\docs");
    EXPECT_EQ(song.sizeText, u"2.0 KB");
    EXPECT_TRUE(song.detailsLoaded);
    EXPECT_EQ(renamedRow(file, u"C:\\docs\\README").extensionText, u"");
    // A folder stays a folder whatever its new name ends in, so .zip does not make it a compressed
    // file.
    const ResultRow folder = renamedRow(row(u"C:\\old.mp4", true), u"C:\\new.zip");
    EXPECT_EQ(folder.extensionText, u"<DIR>");
    EXPECT_EQ(folder.category, viewFolder);
}

}  // namespace
