/*
 * Writes text as the inside of a JSON string, byte by byte. UTF-16 values are turned into UTF-8
 * first, so both kinds share the same escaping.
 */
#include "engine/core/json_escape.h"

#include "base/utf_text.h"

void appendEscapedJson(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and wrongly pass the
        // test for values below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
            case 0x08: out += "\\b"; break;
            case 0x09: out += "\\t"; break;
            case 0x0A: out += "\\n"; break;
            case 0x0C: out += "\\f"; break;
            case 0x0D: out += "\\r"; break;
            case 0x22: out += "\\\""; break;
            case 0x5C: out += "\\\\"; break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    // The high half comes first: 0x1F gives 1, then f.
                    out.push_back(hex[byte >> 4]);
                    out.push_back(hex[byte & 0xF]);
                } else {
                    out.push_back(c);
                }
        }
    }
}

std::string escapeJsonString(std::string_view text) {
    std::string out;
    // Room for a few escapes; with more of them the string grows.
    out.reserve(text.size() + 8);
    appendEscapedJson(out, text);
    return out;
}

void appendJsonString(std::string& out, std::u16string_view value) {
    out.push_back('"');
    appendEscapedJson(out, wideToUtf8(value));
    out.push_back('"');
}
