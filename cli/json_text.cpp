/*
 * Writes JSON values as compact text, appending to a string the caller owns. One recursive walk
 * serves both public writers; a flag handed down through the levels says whether objects get a
 * native path beside their path. Strings and keys go through the escaper here, while numbers,
 * booleans and null use the library's own dump.
 */
#include "cli/json_text.h"

#include <cstdio>

#include "cli/console.h"

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        // Where char is signed, bytes of multi-byte UTF-8 characters are negative and would pass
        // the test for control characters below.
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (byte < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

namespace {

void appendValue(std::string& out, const nlohmann::ordered_json& value, bool native) {
    if (value.is_string()) {
        appendJsonString(out, value.get_ref<const std::string&>());
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& item : value) {
            if (!first) out += ',';
            first = false;
            appendValue(out, item, native);
        }
        out += ']';
    } else if (value.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            if (!first) out += ',';
            first = false;
            appendJsonString(out, key);
            out += ':';
            appendValue(out, member, native);
            // Written straight after its path, before the next member's comma. The flag travels
            // with the recursion, so objects nested in arrays or other objects are covered too; a
            // path that is not a string is left alone.
            if (native && key == "path" && member.is_string()) {
                const std::string& path = member.get_ref<const std::string&>();
                const std::string shown = displayPath(path);
                if (shown != path) {
                    out += ",\"nativePath\":";
                    appendJsonString(out, shown);
                }
            }
        }
        out += '}';
    } else {
        out += value.dump();
    }
}

}  // namespace

void appendJson(std::string& out, const nlohmann::ordered_json& value) { appendValue(out, value, false); }

std::string withNativePaths(const nlohmann::ordered_json& value) {
    std::string out;
    appendValue(out, value, true);
    return out;
}
