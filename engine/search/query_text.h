// Text rules shared by the query language and the matchers: white space and
// ASCII-only lower-casing, the same as every other layer uses. Forwards to
// base/; the query names stay until the engine files that use them move over.
#pragma once

#include "base/ascii.h"
#include "base/white_space.h"

constexpr bool isQuerySpace(char16_t unit) { return isWhiteSpace(unit); }
inline std::u16string_view trimQuerySpace(std::u16string_view text) { return trimWhiteSpace(text); }
