/*
 * Makes a uniquely named folder under the system's temp directory, maps it to a drive letter on
 * POSIX, and undoes both on destruction. Callers pass relative paths, which are turned into native
 * or engine ones. The mapping lives in a process-wide environment variable, so trees that overlap
 * must be destroyed in reverse order for the restored value to be right.
 */
#include "tests/support/temp_tree.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>

#include "base/utf_text.h"
#if !defined(_WIN32)
#include "platform/posix/drive_map.h"
#endif

namespace fs = std::filesystem;

namespace {

fs::path uniqueFolder() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    const fs::path base = fs::temp_directory_path();
    for (;;) {
        fs::path candidate =
            base / ("kestrion-test-" + std::to_string(random()) + "-" + std::to_string(counter.fetch_add(1)));
        // False means the name already exists, and the loop tries another; other errors throw.
        if (fs::create_directory(candidate)) return candidate;
    }
}

void setDrives(const std::string& value, bool present) {
#if defined(_WIN32)
    (void)value;
    (void)present;
#else
    if (present) setenv("KESTRION_DRIVES", value.c_str(), 1);
    else unsetenv("KESTRION_DRIVES");
    reloadDriveMap();
#endif
}

}  // namespace

TempTree::TempTree(char16_t letter) : root_(uniqueFolder()), letter_(letter) {
#if !defined(_WIN32)
    const char* drives = std::getenv("KESTRION_DRIVES");
    hadDrives_ = drives != nullptr;
    previousDrives_ = drives ? drives : "";
    // Keep C mapped (the default) and add this letter; later pairs win.
    std::string value = hadDrives_ && !previousDrives_.empty() ? previousDrives_ : std::string("C=/");
    // With the variable unset and letter T this builds "C=/;T=" followed by the folder. The letter
    // must be ASCII, as it is cut to one char.
    value += ';';
    value += static_cast<char>(letter);
    value += '=';
    value += root_.string();
    setDrives(value, true);
#endif
}

TempTree::~TempTree() {
    std::error_code ignored;
    // A test may have taken rights from the root, and remove_all cannot empty a folder it may not
    // write to. The error_code overloads keep the destructor from throwing.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
    setDrives(previousDrives_, hadDrives_);
}

fs::path TempTree::nativePath(std::string_view relative) const {
    if (relative.empty()) return root_;
    // Going through u8string makes the path read as UTF-8 on Windows too, not in the local code
    // page.
    return root_ / fs::path(std::u8string(relative.begin(), relative.end())).make_preferred();
}

std::u16string TempTree::engineRoot() const {
#if defined(_WIN32)
    std::u16string root = root_.u16string();
    if (root.back() != u'\\') root.push_back(u'\\');
    return root;
#else
    return std::u16string{letter_, u':', u'\\'};
#endif
}

std::u16string TempTree::enginePath(std::string_view relative) const {
    std::u16string path = engineRoot();
    std::u16string rest = utf8ToWide(relative);
    for (char16_t& unit : rest) {
        if (unit == u'/') unit = u'\\';
    }
    if (rest.empty()) {
        if (path.size() > 3) path.pop_back();  // a folder, not a drive root
        return path;
    }
    return path + rest;
}

void TempTree::writeFile(std::string_view relative, std::string_view content) {
    const fs::path path = nativePath(relative);
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

void TempTree::makeFolder(std::string_view relative) { fs::create_directories(nativePath(relative)); }

void TempTree::remove(std::string_view relative) { fs::remove_all(nativePath(relative)); }
