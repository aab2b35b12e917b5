/*
 * Turns a folder on disk and the installed index into sets of engine paths that a test can compare
 * directly. A test installs the records made from the disk rows, deletes, then expects the index
 * rows to equal a fresh listing. The snapshot also holds content and link targets, for folders
 * that must stay unchanged.
 */
#include "tests/actions/tree_rows.h"

#include <fstream>
#include <iterator>

#include "tests/support/indexing_session.h"

namespace fs = std::filesystem;

std::set<std::u16string> diskRows(const fs::path& folder, std::u16string_view root) {
    std::u16string base(root);
    if (base.empty() || base.back() != u'\\') base.push_back(u'\\');
    std::set<std::u16string> rows;
    // The iterator does not enter linked folders, as the walk does not.
    for (const fs::directory_entry& entry :
         fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied)) {
        // Worked out from the text alone, so a link keeps its own name instead of resolving to its
        // target.
        std::u16string relative = entry.path().lexically_relative(folder).u16string();
        for (char16_t& unit : relative) {
            if (unit == u'/') unit = u'\\';
        }
        rows.insert(base + relative);
    }
    return rows;
}

std::vector<FileRecord> recordsOf(const std::set<std::u16string>& rows) {
    std::vector<FileRecord> records;
    for (const std::u16string& path : rows) {
        FileRecord record;
        record.path = path;
        records.push_back(std::move(record));
    }
    return records;
}

std::set<std::u16string> indexRows() {
    const std::vector<std::u16string> paths = installedPaths();
    return {paths.begin(), paths.end()};
}

std::map<std::string, std::string> treeSnapshot(const fs::path& folder) {
    std::map<std::string, std::string> items;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        std::string content;
        // Asked first, because is_directory follows links and would record a link to a folder as a
        // plain folder.
        if (entry.is_symlink()) {
            content = "link " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            content = "folder";
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            content = "file " + std::string(std::istreambuf_iterator<char>(in), {});
        }
        items[entry.path().lexically_relative(folder).string()] = content;
    }
    return items;
}
