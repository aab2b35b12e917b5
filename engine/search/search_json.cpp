/*
 * Turns finished rows into JSON by appending to one string in a single pass. The literal key
 * prefixes carry the punctuation between members, so only the comma between rows is decided at run
 * time, while names, paths and extensions go through the escaping.
 */
#include "engine/search/search_json.h"

#include "engine/core/json_escape.h"

namespace {

// key is the member's whole prefix, comma and colon included.
template <typename Number>
void appendNumberMember(std::string& out, std::string_view key, Number value) {
    out += key;
    appendJsonNumber(out, value);
}

}  // namespace

std::string writeSearchJson(const std::vector<SearchRow>& rows) {
    std::string out;
    // One allocation for typical rows.
    out.reserve(2 + rows.size() * 208);
    out.push_back('[');
    for (size_t i = 0; i < rows.size(); ++i) {
        const SearchRow& row = rows[i];
        // Before every row but the first, so no comma trails.
        if (i > 0) out.push_back(',');
        out += "{\"name\":";
        appendJsonString(out, row.name);
        out += ",\"path\":";
        appendJsonString(out, row.path);
        out += ",\"extension\":";
        appendJsonString(out, row.extension);
        appendNumberMember(out, ",\"size\":", row.size);
        appendNumberMember(out, ",\"createdUnix\":", row.createdUnix);
        appendNumberMember(out, ",\"modifiedUnix\":", row.modifiedUnix);
        appendNumberMember(out, ",\"changedUnix\":", row.changedUnix);
        out += row.isDirectory ? ",\"isDirectory\":true" : ",\"isDirectory\":false";
        // uint8_t is a character type in C++; widened, the category is handled as a number.
        appendNumberMember(out, ",\"category\":", static_cast<unsigned>(row.category));
        out.push_back('}');
    }
    out.push_back(']');
    return out;
}
