// The POSIX drive map: letters and the folders they stand for.
#pragma once

#include <string>
#include <vector>

struct MappedDrive {
    char16_t letter;
    std::string folder;  // absolute, without a trailing slash except for "/"
};

// Parsed from KESTRION_DRIVES at each call, so tests may change it; letters
// upper-cased, later pairs for the same letter win, unset or empty means C=/.
std::vector<MappedDrive> driveMap();
