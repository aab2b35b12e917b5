// The POSIX drive map: letters and the folders they stand for.
#pragma once

#include <string>
#include <vector>

struct MappedDrive {
    char16_t letter;
    std::string folder;  // absolute, without a trailing slash except for "/"
    // N=ntfs:/path maps the letter to an NTFS image file or block device
    // (folder holds its path), read from its MFT and never opened by path.
    bool ntfsImage = false;
};

// Parsed from KESTRION_DRIVES at each call, so tests may change it; letters
// upper-cased, later pairs for the same letter win, unset or empty means C=/.
// A value of the form ntfs:/path names an NTFS image or device instead.
std::vector<MappedDrive> driveMap();
