// Text rules shared by the query language and the matchers: white space and
// ASCII-only lower-casing, the same as every other layer uses.
#pragma once

#include "base/ascii.h"
#include "base/white_space.h"
