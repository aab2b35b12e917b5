// A drive letter of the host's own, standing for a temp folder, and a private
// cache folder, set up the way a user's machine would have them.
#pragma once

#include <filesystem>

// Maps letter to folder (POSIX: KESTRION_DRIVES; Windows: a DOS device).
bool mapHostDrive(char letter, const std::filesystem::path& folder);
void unmapHostDrive(char letter);
// Points the per-user cache folder of this process into folder.
void useCacheBase(const std::filesystem::path& folder);
