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

// Who set the last error. A search or a duplicate scan that succeeds clears
// a text of its own kind only: an indexing or live-update failure stays until
// the next start, load or unload, whatever searches run meanwhile.
enum class ErrorSource : uint8_t { Engine, Search, DuplicateScan };

void setLastError(std::string_view text, ErrorSource source = ErrorSource::Engine);
void clearLastError();
// Clears the last error when source set it.
void clearLastErrorOf(ErrorSource source);
std::string lastErrorText();
