/*
 * Pins a file by holding a LockedFile for its lifetime.
 */
#include "tests/support/pinned_file.h"

PinnedFile::PinnedFile(const std::filesystem::path& path)
    : path_(path), lock_(std::make_unique<LockedFile>(path)), active_(lock_->active()) {}

PinnedFile::~PinnedFile() = default;
