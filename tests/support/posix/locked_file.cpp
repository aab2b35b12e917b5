/*
 * On POSIX this takes no lock; the path is ignored.
 */
#include "tests/support/locked_file.h"

LockedFile::LockedFile(const std::filesystem::path&) {}

LockedFile::~LockedFile() = default;
