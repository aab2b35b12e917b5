// The pieces every JSON writer of the engine shares: the one string escaping
// (a quote, escapeJsonString of the UTF-8 value, a quote), numbers, arrays.
#pragma once

#include <charconv>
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

// Appends an integer in JSON's form (to_chars: no locale, no padding).
template <typename Number>
void appendJsonNumber(std::string& out, Number value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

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
