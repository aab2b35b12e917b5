// Where the index cache file lives: one file per request (a drive or all
// drives, with or without folders) in the per-user cache folder.
#pragma once

#include <filesystem>
#include <string>

// The per-user cache folder + Kestrion\Cache when the system names one
// shorter than 260 characters; else a Cache folder beside the executable
// (when its path is shorter than 260); else the temporary folder +
// Kestrion\Cache.
std::filesystem::path cacheFolder();

// "index-", then "all-drives" or the drive letter (normalized), then
// "-with-dirs" or "-files-only", then ".bin": index-C-with-dirs.bin.
std::u16string cacheFileName(char16_t driveLetter, bool includeDirectories, bool allDrives);

// cacheFolder() joined with cacheFileName(...); on POSIX with a subfolder
// between them named after the folder(s) the request's letters are mapped to.
std::filesystem::path cacheFilePath(char16_t driveLetter, bool includeDirectories, bool allDrives);
