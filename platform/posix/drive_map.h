// The POSIX drive map: letters and the folders they stand for.
#pragma once

#include <string>
#include <vector>

struct MappedDrive {
    char16_t letter;
    std::string folder;  // absolute and resolved, without a trailing slash except for "/"
};

// Read from KESTRION_DRIVES at each call, so tests may change it; letters
// upper-cased, later pairs for the same letter win, unset or empty means C=/.
// Each folder is resolved (links followed) once per value of the variable; a
// folder that does not exist yet stays as written and is tried again.
std::vector<MappedDrive> driveMap();
