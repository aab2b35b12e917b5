// The POSIX drive map: letters and the folders they stand for.
#pragma once

#include <string>
#include <vector>

struct MappedDrive {
    char16_t letter;
    std::string folder;  // absolute and resolved, without a trailing slash except for "/"
    // N=ntfs:/path maps the letter to an NTFS image file or block device
    // (folder holds its path), read from its MFT and never opened by path.
    bool ntfsImage = false;
};

// Read from KESTRION_DRIVES at each call, so tests may change it; letters
// upper-cased, later pairs for the same letter win, unset or empty means C=/.
// Each folder is resolved (links followed) once per value of the variable; a
// folder that does not exist yet stays as written and is tried again.
// A value of the form ntfs:/path names an NTFS image or device instead.
std::vector<MappedDrive> driveMap();
