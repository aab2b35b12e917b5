/*
 * Turns the engine's parsed rows into the rows the list shows, and narrows them by scope folder
 * and category. toResultRow and renamedRow both take the category from viewCategoryOf, so a row is
 * classified by the same rule before and after a rename. projectRows copies the rows that pass and
 * leaves its input as it was, while engineCategoryMask turns the same toggles into bits for the
 * engine. Two tables translate between the two category orders, one in each direction, and have to
 * change together.
 */
#include "app/window/result_row.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/file_categories.h"
#include "base/path_text.h"
#include "platform/case_compare.h"

// The window's toggles in the order of the engine's codes: the engine's
// Other is the window's Document.
constexpr ViewCategory viewOfEngineCategory[] = {viewVideo,      viewAudio,  viewCompressed, viewImage,
                                                 viewExecutable, viewFolder, viewDocument};

// One leading dot is dropped and the rest lowered, so ".MP3" and "mp3" are both looked up as
// "mp3".
ViewCategory viewCategoryOf(bool isDirectory, std::u16string_view extension) {
    if (!extension.empty() && extension.front() == u'.') extension.remove_prefix(1);
    return viewOfEngineCategory[classifyExtension(isDirectory, asciiLower(extension))];
}

ResultRow toResultRow(const ParsedRow& parsed) {
    ResultRow row;
    row.name = parsed.name;
    row.fullPath = parsed.path;
    row.isDirectory = parsed.isDirectory;
    row.modifiedUnix = parsed.modifiedUnix;
    if (parsed.isDirectory) {
        // Built, not assigned, from the literals: GCC 12 warns falsely on assignment.
        row.extensionText = std::u16string(u"<DIR>");
        row.sizeText = std::u16string(u"-");
    } else {
        row.extensionText = parsed.extension;
    }
    // For C:\a\b.txt the last backslash is at 4, which leaves C:\a; for C:\b.txt it is at 2, which
    // leaves C: without its backslash.
    const size_t separator = parsed.path.rfind(u'\\');
    row.folderText = separator == std::u16string::npos ? parsed.path : parsed.path.substr(0, separator);
    row.category = viewCategoryOf(parsed.isDirectory, parsed.extension);
    return row;
}

ResultRow renamedRow(const ResultRow& row, std::u16string_view newPath) {
    ResultRow renamed = row;
    renamed.fullPath = std::u16string(newPath);
    renamed.name = std::u16string(fileNameOf(newPath));
    // A folder keeps its "<DIR>" text, even when the new name holds a dot.
    if (!row.isDirectory) renamed.extensionText = extensionOf(renamed.name);
    renamed.category = viewCategoryOf(row.isDirectory, row.isDirectory ? std::u16string_view() : renamed.extensionText);
    return renamed;
}

bool isInScope(std::u16string_view path, std::u16string_view scopeFolder) {
    if (scopeFolder.empty()) return true;
    // A shared start is not enough: C:\ab starts with C:\a but is not below it, so the unit after
    // the scope must be a separator.
    if (!startsWithIgnoreCase(path, scopeFolder)) return false;
    // A scope ending in a backslash (a drive root) already ends at a separator.
    return path.size() == scopeFolder.size() || scopeFolder.back() == u'\\' || path[scopeFolder.size()] == u'\\';
}

std::vector<ResultRow> projectRows(const std::vector<ResultRow>& rows, std::u16string_view scopeFolder,
                                   const CategorySelection& categorySelected) {
    // With no toggle on, the category test below is skipped for every row.
    const bool anySelected = std::find(categorySelected.begin(), categorySelected.end(), true) != categorySelected.end();
    std::vector<ResultRow> kept;
    for (const ResultRow& row : rows) {
        if (!isInScope(row.fullPath, scopeFolder)) continue;
        if (anySelected && !categorySelected[row.category]) continue;
        kept.push_back(row);
    }
    return kept;
}

uint32_t engineCategoryMask(const CategorySelection& categorySelected) {
    static constexpr Category engineCode[viewCategoryCount] = {categoryVideo,      categoryAudio,  categoryCompressed,
                                                               categoryOther,      categoryExecutable, categoryFolder,
                                                               categoryImage};
    uint32_t mask = 0;
    for (size_t i = 0; i < viewCategoryCount; ++i) {
        if (categorySelected[i]) mask |= 1u << engineCode[i];
    }
    return mask == 0 ? 0xFFFFFFFFu : mask;
}
