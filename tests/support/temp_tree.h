// A temporary folder tree for tests, reachable by engine paths.
// On Windows engine paths are the real paths; on POSIX the tree's folder is
// mapped to a drive letter through KESTRION_DRIVES (the letter's previous
// mapping is replaced while the tree lives and restored afterwards).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

class TempTree {
public:
    explicit TempTree(char16_t letter = u'T');
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // relative uses forward slashes: "docs/a.txt".
    std::filesystem::path nativePath(std::string_view relative = {}) const;
    std::u16string enginePath(std::string_view relative = {}) const;
    // The engine form of the tree's root: "T:\" on POSIX, the folder on Windows.
    std::u16string engineRoot() const;

    void writeFile(std::string_view relative, std::string_view content = {});
    void makeFolder(std::string_view relative);
    void remove(std::string_view relative);

    char16_t letter() const { return letter_; }

private:
    std::filesystem::path root_;
    char16_t letter_;
    std::string previousDrives_;
    bool hadDrives_ = false;
};
