#include "tests/host/host_drive.h"

#include <cstdlib>
#include <string>

bool mapHostDrive(char letter, const std::filesystem::path& folder) {
    const std::string map = std::string(1, letter) + "=" + folder.string();
    return setenv("KESTRION_DRIVES", map.c_str(), 1) == 0;
}

void unmapHostDrive(char) { unsetenv("KESTRION_DRIVES"); }

void useCacheBase(const std::filesystem::path& folder) { setenv("XDG_CACHE_HOME", folder.c_str(), 1); }
