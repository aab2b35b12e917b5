// Forwards to platform/case_compare.h, where this now lives; kept until the engine files that
// include it are next edited.
#pragma once

#include "platform/case_compare.h"
