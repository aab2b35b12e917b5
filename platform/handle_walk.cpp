/*
 * Cuts drive paths into parts and parents as text, then hands the parent folder to
 * openFolderBeneath to be opened. Opening a parent relies on splitParent, which relies on
 * splitBeneathRoot, so one set of path rules governs them all.
 */
#include "platform/handle_walk.h"

#include "base/win32_errors.h"
#include "platform/system_errors.h"

namespace {

bool isSeparator(char16_t unit) { return unit == u'\\' || unit == u'/'; }

}  // namespace

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
    // Without this test, a self-move would end by marking its own handle closed.
    if (this != &other) {
        reset(other.handle_);
        other.handle_ = closed;
    }
    return *this;
}

bool splitBeneathRoot(std::u16string_view path, std::vector<std::u16string_view>& parts) {
    parts.clear();
    if (path.size() < 3 || path[1] != u':' || !isSeparator(path[2])) return false;
    const char16_t letter = static_cast<char16_t>(path[0] | 0x20);
    if (letter < u'a' || letter > u'z') return false;
    const std::u16string_view below = path.substr(3);
    size_t start = 0;
    // Stops at the end of the text, so one trailing separator is allowed: "T:\a\" gives just a,
    // but "T:\a\\b" fails on the empty part.
    while (start < below.size()) {
        size_t end = start;
        while (end < below.size() && !isSeparator(below[end])) ++end;
        const std::u16string_view part = below.substr(start, end - start);
        if (part.empty() || part == u"." || part == u"..") return false;
        parts.push_back(part);
        start = end + 1;
    }
    return true;
}

bool splitParent(std::u16string_view path, std::u16string_view& parent, std::u16string& name) {
    std::vector<std::u16string_view> parts;
    if (!splitBeneathRoot(path, parts) || parts.empty()) return false;
    name.assign(parts.back());
    // The parts are views into path, so the pointer difference is the name's offset. "T:\a\b"
    // gives 5 and the parent "T:\a"; "T:\a" gives 3, and the root keeps its separator.
    const size_t cut = static_cast<size_t>(parts.back().data() - path.data());
    parent = path.substr(0, cut > 3 ? cut - 1 : 3);
    return true;
}

bool openParentBeneath(std::u16string_view path, FolderHandle& parent, std::u16string& name) {
    // Reset first, so a refused path leaves the caller with a closed handle and not an earlier
    // folder.
    parent.reset();
    std::u16string_view folder;
    if (!splitParent(path, folder, name)) {
        rememberSystemError(win32_error::pathNotFound);
        return false;
    }
    return openFolderBeneath(folder, parent);
}
