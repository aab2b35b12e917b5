// Forwards to base/file_categories.h, where this now lives; kept until the engine files that
// include it are next edited.
#pragma once

#include "base/file_categories.h"
