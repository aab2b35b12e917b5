// Keeps one file from being deleted while it lives, so a folder delete fails
// part way: on Windows the file is held open without sharing, as another
// program would; on POSIX it is made immutable (root) or its folder read-only.
// active() is false when this machine allows none of these.
#pragma once

#include <filesystem>
#include <memory>

#include "tests/support/locked_file.h"

class PinnedFile {
public:
    explicit PinnedFile(const std::filesystem::path& path);
    ~PinnedFile();
    PinnedFile(const PinnedFile&) = delete;
    PinnedFile& operator=(const PinnedFile&) = delete;

    bool active() const { return active_; }

private:
    std::filesystem::path path_;
    std::unique_ptr<LockedFile> lock_;
    bool immutable_ = false;
    bool folderReadOnly_ = false;
    bool active_ = false;
};
