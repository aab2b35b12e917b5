// Forwards to base/utf_text.h, where this now lives; kept until the engine files that
// include it are next edited.
#pragma once

#include "base/utf_text.h"
