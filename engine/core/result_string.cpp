/*
 * Copies a result into malloc'd memory for the host, or records the caller's failure text.
 */
#include "engine/core/result_string.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/errors.h"

char* copyResultString(std::string_view text, std::string_view failureMessage, ErrorSource source) {
    char* buffer = static_cast<char*>(std::malloc(text.size() + 1));
    if (buffer == nullptr) {
        setLastError(failureMessage, source);
        return nullptr;
    }
    // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
    if (!text.empty()) std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return buffer;
}
