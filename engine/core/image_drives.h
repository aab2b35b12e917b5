// Drives mapped to an NTFS image are indexed from the image's MFT alone: their
// files have no path the system can open, so reading, hashing and deleting
// them is refused with one message instead of failing file by file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/index/installed_index.h"

// The image drive letter (upper case) that path lies on, or 0.
char16_t imageDriveOf(std::u16string_view path, std::u16string_view imageLetters);

// The first image drive among the records' paths, or 0.
char16_t imageDriveIn(const InstalledIndex& index, std::u16string_view imageLetters);

// "Drive N is an NTFS image opened read-only; its files cannot be read or deleted."
std::string imageDriveRefusal(char16_t letter);
