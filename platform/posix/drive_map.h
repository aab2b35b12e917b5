// The POSIX drive map: letters and the folders they stand for.
#pragma once

#include <string>
#include <vector>

#include "base/drive_setting.h"

// The folder is resolved (links followed) once it exists.
using MappedDrive = DriveSetting;

// From KESTRION_DRIVES as read at the first call (never per path: threads of
// the engine translate paths while the host may change its environment);
// letters upper-cased, later pairs for the same letter win, unset or empty
// means C=/. Each folder is resolved (links followed) once per value of the
// variable; a folder that does not exist yet stays as written and is tried
// again. A value of the form ntfs:/path names an NTFS image or device instead.
std::vector<MappedDrive> driveMap();

// Reads KESTRION_DRIVES again, for a host or test that changed it while
// running (setEnvironmentVariable does so itself).
void reloadDriveMap();
