// Error texts: the last-error text of the engine and the form of messages
// built from a platform failure: "message (0x00000005 system text)".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// "0x%08lX", a blank and the system's text for the code (trailing CR, LF and
// blanks stripped), or the hex code alone when the system has no text.
std::string formatSystemError(uint32_t code);

// message, a blank, "(", formatSystemError(code), ")".
std::string platformFailureMessage(std::string_view message, uint32_t code);

void setLastError(std::string_view text);
void clearLastError();
std::string lastErrorText();
