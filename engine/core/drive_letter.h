// Forwards to base/drive_letter.h, where this now lives; kept until the engine files that
// include it are next edited.
#pragma once

#include "base/drive_letter.h"
