// The drive a host indexes to reach a temp folder, and a private cache
// folder, set up the way a user's machine would have them.
#pragma once

#include <filesystem>

// POSIX maps K: to folder through KESTRION_DRIVES; Windows indexes the
// folder's own drive.
char driveForFolder(const std::filesystem::path& folder);
void releaseDrive();
// Points the per-user cache folder of this process into folder.
void useCacheBase(const std::filesystem::path& folder);
