// The drive a host indexes to reach a temp folder, and a private cache
// folder, set up the way a user's machine would have them.
#pragma once

#include <filesystem>

// POSIX maps K: to folder through KESTRION_DRIVES, which the engine reads
// when it first translates a path (each test runs in a process of its own);
// under Wine H: is mapped to the folder in the prefix. '?' when it cannot be.
char driveForFolder(const std::filesystem::path& folder);
void releaseDrive();
// The letter of folder in the engine's drive list: K: on POSIX; under Wine
// the folder's own drive, as a letter mapped while Wine runs is not listed.
char listedDriveOf(const std::filesystem::path& folder);
// Points the per-user cache folder of this process into folder.
void useCacheBase(const std::filesystem::path& folder);
