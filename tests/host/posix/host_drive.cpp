/*
 * Maps the drive and the cache base through environment variables of the test process: a folder
 * /tmp/t becomes drive K through the value "K=/tmp/t", replacing any earlier mapping.
 */
#include "tests/host/host_drive.h"

#include <cstdlib>
#include <string>

char driveForFolder(const std::filesystem::path& folder) {
    setenv("KESTRION_DRIVES", ("K=" + folder.string()).c_str(), 1);
    return 'K';
}

void releaseDrive() { unsetenv("KESTRION_DRIVES"); }

char listedDriveOf(const std::filesystem::path&) { return 'K'; }

void useCacheBase(const std::filesystem::path& folder) { setenv("XDG_CACHE_HOME", folder.c_str(), 1); }
