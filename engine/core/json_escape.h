// The one JSON string escaping of the engine: every JSON writer puts a quote,
// escapeJsonString of the UTF-8 value, and a quote.
#pragma once

#include <string>
#include <string_view>

// Escapes \b \t \n \f \r, the quote and the backslash by name and other bytes
// below 0x20 as \u00xx (lower-case hex); everything else, UTF-8 included,
// passes unchanged.
std::string escapeJsonString(std::string_view text);

// Appends escapeJsonString(text) to out without a temporary.
void appendEscapedJson(std::string& out, std::string_view text);

// Appends a quoted, escaped JSON string of a UTF-16 value.
void appendJsonString(std::string& out, std::u16string_view value);

// Appends "[", each item as appendItem(out, item) writes it, separated by ",",
// and "]": the array shape every JSON answer of the engine shares.
template <typename Items, typename AppendItem>
void appendJsonArray(std::string& out, const Items& items, AppendItem appendItem) {
    out += '[';
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += ',';
        first = false;
        appendItem(out, item);
    }
    out += ']';
}
