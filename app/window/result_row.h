// The rows of the result list: made from the engine's answer, given the
// window's own category (by extension), and filtered by the category toggles
// and the scope folder without asking the engine again.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/window/search_json_reader.h"

// The window's category toggles in the order they stand, 0 to 6; not the
// engine's category codes (base/file_categories.h), which order them otherwise.
enum ViewCategory : uint8_t { viewVideo, viewAudio, viewCompressed, viewDocument, viewExecutable, viewFolder, viewImage };
constexpr size_t viewCategoryCount = 7;
using CategorySelection = std::array<bool, viewCategoryCount>;

struct ResultRow {
    std::u16string name;
    std::u16string extensionText;  // "<DIR>" for folders
    std::u16string folderText;     // the path before its last backslash
    std::u16string fullPath;
    std::u16string sizeText;  // "-" for folders; filled later for files
    std::u16string createdText;
    std::u16string modifiedText;
    std::u16string changedText;
    int64_t modifiedUnix = 0;  // from the engine's answer, for browsing newest first
    bool isDirectory = false;
    bool detailsLoaded = false;
    bool detailsRequested = false;
    ViewCategory category = viewDocument;
};

// Folders are Folder; files by extension; unlisted or missing extensions are Document.
ViewCategory viewCategoryOf(bool isDirectory, std::u16string_view extension);

ResultRow toResultRow(const ParsedRow& parsed);

// The row after its item was renamed to newPath: name, path, extension and
// category follow the new name; its folder and loaded details stay.
ResultRow renamedRow(const ResultRow& row, std::u16string_view newPath);

// True when path is the scope folder or lies below it, ignoring case. A drive
// root scope (C:\) admits everything on that drive.
bool isInScope(std::u16string_view path, std::u16string_view scopeFolder);

// The engine's category mask for the window's toggles: every category when
// none is selected. The codes differ: the window's Document is the engine's
// Other (3 is Image there), so the engine filters before its row cap.
uint32_t engineCategoryMask(const CategorySelection& categorySelected);

// Rows that pass the scope and the selected categories (none selected: all pass), in order.
std::vector<ResultRow> projectRows(const std::vector<ResultRow>& rows, std::u16string_view scopeFolder,
                                   const CategorySelection& categorySelected);
