/*
 * Formats platform error codes as text and keeps the process-wide last error. Its text and source
 * change together under lastErrorLock, so a source can later clear what it set without wiping
 * another's text.
 */
#include "engine/core/errors.h"

#include <cstdio>

#include "base/utf_text.h"
#include "engine/core/engine_state.h"
#include "platform/system_errors.h"

std::string formatSystemError(uint32_t code) {
    // "0x", eight digits and the NUL take 11 characters for a 32-bit code.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
    std::string message = wideToUtf8(systemErrorMessage(code));
    while (!message.empty() && (message.back() == '\r' || message.back() == '\n' || message.back() == ' ')) {
        message.pop_back();
    }
    if (message.empty()) return hex;
    return std::string(hex) + " " + message;
}

std::string platformFailureMessage(std::string_view message, uint32_t code) {
    std::string text(message);
    text += " (";
    text += formatSystemError(code);
    text += ")";
    return text;
}

void setLastError(std::string_view text, ErrorSource source) {
    EngineState& state = engineState();
    std::lock_guard<std::mutex> guard(state.lastErrorLock);
    state.lastError.assign(text);
    state.lastErrorSource = source;
}

// The default source applies, so an empty text always belongs to Engine, as after
// clearLastErrorOf.
void clearLastError() { setLastError({}); }

void clearLastErrorOf(ErrorSource source) {
    EngineState& state = engineState();
    std::lock_guard<std::mutex> guard(state.lastErrorLock);
    // Another source has set the text since, and it must survive this one's success.
    if (state.lastErrorSource != source) return;
    state.lastError.clear();
    state.lastErrorSource = ErrorSource::Engine;
}

std::string lastErrorText() {
    EngineState& state = engineState();
    std::lock_guard<std::mutex> guard(state.lastErrorLock);
    // The returned copy is made before the guard unlocks, so no writer can change the text
    // halfway.
    return state.lastError;
}
