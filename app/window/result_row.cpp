#include "app/window/result_row.h"

#include <algorithm>

#include "engine/core/case_compare.h"
#include "engine/index/path_text.h"


ViewCategory viewCategoryOf(bool isDirectory, std::u16string_view extension) {
    if (isDirectory) return viewFolder;
    static constexpr std::u16string_view video[] = {u".mp4", u".mkv", u".avi", u".mov", u".wmv", u".webm", u".m4v"};
    static constexpr std::u16string_view audio[] = {u".mp3", u".wav", u".flac", u".ogg", u".aac", u".m4a", u".wma"};
    static constexpr std::u16string_view compressed[] = {u".zip", u".rar", u".7z", u".tar", u".gz", u".bz2", u".xz"};
    static constexpr std::u16string_view document[] = {u".txt", u".doc", u".docx", u".pdf", u".rtf",
                                                       u".md",  u".xls", u".xlsx", u".ppt", u".pptx"};
    static constexpr std::u16string_view executable[] = {u".exe", u".msi", u".bat", u".cmd", u".com", u".ps1", u".lnk"};
    static constexpr std::u16string_view image[] = {u".png", u".jpg",  u".jpeg", u".gif", u".bmp",
                                                    u".webp", u".ico", u".tif",  u".tiff"};

    std::u16string dotted;
    dotted.reserve(extension.size() + 1);
    if (!extension.empty() && extension.front() != u'.') dotted.push_back(u'.');
    for (char16_t unit : extension) dotted.push_back(unit >= u'A' && unit <= u'Z' ? unit + (u'a' - u'A') : unit);

    const auto holds = [&](const auto& list) { return std::find(std::begin(list), std::end(list), dotted) != std::end(list); };
    if (holds(video)) return viewVideo;
    if (holds(audio)) return viewAudio;
    if (holds(compressed)) return viewCompressed;
    if (holds(document)) return viewDocument;
    if (holds(executable)) return viewExecutable;
    if (holds(image)) return viewImage;
    return viewDocument;
}

ResultRow toResultRow(const ParsedRow& parsed) {
    ResultRow row;
    row.name = parsed.name;
    row.fullPath = parsed.path;
    row.isDirectory = parsed.isDirectory;
    if (parsed.isDirectory) {
        // Built, not assigned, from the literals: GCC 12 warns falsely on assignment.
        row.extensionText = std::u16string(u"<DIR>");
        row.sizeText = std::u16string(u"-");
    } else {
        row.extensionText = parsed.extension;
    }
    const size_t separator = parsed.path.rfind(u'\\');
    row.folderText = separator == std::u16string::npos ? parsed.path : parsed.path.substr(0, separator);
    row.category = viewCategoryOf(parsed.isDirectory, parsed.extension);
    return row;
}

ResultRow renamedRow(const ResultRow& row, std::u16string_view newPath) {
    ResultRow renamed = row;
    renamed.fullPath = std::u16string(newPath);
    renamed.name = std::u16string(fileNameOf(newPath));
    if (!row.isDirectory) renamed.extensionText = extensionOf(renamed.name);
    renamed.category = viewCategoryOf(row.isDirectory, row.isDirectory ? std::u16string_view() : renamed.extensionText);
    return renamed;
}

bool isInScope(std::u16string_view path, std::u16string_view scopeFolder) {
    if (scopeFolder.empty()) return true;
    if (!startsWithIgnoreCase(path, scopeFolder)) return false;
    // A scope ending in a backslash (a drive root) already ends at a separator.
    return path.size() == scopeFolder.size() || scopeFolder.back() == u'\\' || path[scopeFolder.size()] == u'\\';
}

std::vector<ResultRow> projectRows(const std::vector<ResultRow>& rows, std::u16string_view scopeFolder,
                                   const CategorySelection& categorySelected) {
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
    // Engine codes: 0 Video, 1 Audio, 2 Compressed, 3 Image, 4 Executable, 5 Folder, 6 Other.
    static constexpr uint32_t engineCode[viewCategoryCount] = {0, 1, 2, 6, 4, 5, 3};
    uint32_t mask = 0;
    for (size_t i = 0; i < viewCategoryCount; ++i) {
        if (categorySelected[i]) mask |= 1u << engineCode[i];
    }
    return mask == 0 ? 0xFFFFFFFFu : mask;
}
