// JSON results leave the engine as malloc'd copies that the host frees with
// zent_free_string.
#pragma once

#include <string_view>

#include "engine/core/errors.h"

// A malloc'd copy of text with a terminating NUL; null when allocation fails,
// after setting failureMessage as the last error (on behalf of source).
char* copyResultString(std::string_view text, std::string_view failureMessage,
                       ErrorSource source = ErrorSource::Engine);
