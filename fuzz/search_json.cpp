// The front end's reader of search answers on arbitrary bytes, and the
// engine's escaping read back through it.
//  - Any text reads without a crash, and the rows it yields, written again
//    with the engine's escaping, read back to the same rows.
//  - Any three texts (the input split at NUL bytes), escaped as the engine
//    escapes them, read back to themselves after the UTF-8 round trip that
//    every engine text goes through.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/window/search_json_reader.h"
#include "engine/core/json_escape.h"
#include "engine/core/text.h"

namespace {

void appendNumber(std::string& out, const char* key, uint64_t value) {
    out += key;
    out += std::to_string(value);
}

void appendNumber(std::string& out, const char* key, int64_t value) {
    out += key;
    out += std::to_string(value);
}

std::string writeRows(const std::vector<ParsedRow>& rows) {
    std::string out = "[";
    for (const ParsedRow& row : rows) {
        if (out.size() > 1) out += ',';
        out += "{\"name\":";
        appendJsonString(out, row.name);
        out += ",\"path\":";
        appendJsonString(out, row.path);
        out += ",\"extension\":";
        appendJsonString(out, row.extension);
        appendNumber(out, ",\"size\":", row.size);
        appendNumber(out, ",\"createdUnix\":", row.createdUnix);
        appendNumber(out, ",\"modifiedUnix\":", row.modifiedUnix);
        appendNumber(out, ",\"changedUnix\":", row.changedUnix);
        out += row.isDirectory ? ",\"isDirectory\":true" : ",\"isDirectory\":false";
        appendNumber(out, ",\"category\":", row.category);
        out += '}';
    }
    out += ']';
    return out;
}

// What a UTF-16 text becomes after the engine's trip through UTF-8: lone
// surrogates turn into U+FFFD.
std::u16string throughUtf8(const std::u16string& text) { return utf8ToWide(wideToUtf8(text)); }

bool sameRow(const ParsedRow& a, const ParsedRow& b) {
    return a.name == b.name && a.path == b.path && a.extension == b.extension && a.size == b.size &&
           a.createdUnix == b.createdUnix && a.modifiedUnix == b.modifiedUnix && a.changedUnix == b.changedUnix &&
           a.isDirectory == b.isDirectory && a.category == b.category;
}

void checkReadRowsRoundTrip(std::string_view bytes) {
    std::vector<ParsedRow> rows = readSearchJson(bytes);
    for (ParsedRow& row : rows) {
        row.name = throughUtf8(row.name);
        row.path = throughUtf8(row.path);
        row.extension = throughUtf8(row.extension);
    }
    const std::vector<ParsedRow> again = readSearchJson(writeRows(rows));
    if (again.size() != rows.size()) std::abort();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!sameRow(rows[i], again[i])) std::abort();
    }
}

void checkEscapingRoundTrip(std::string_view bytes) {
    ParsedRow row;
    std::u16string* fields[] = {&row.name, &row.path, &row.extension};
    size_t start = 0;
    for (std::u16string* field : fields) {
        const size_t end = std::min(bytes.find('\0', start), bytes.size());
        *field = utf8ToWide(bytes.substr(start, end - start));
        start = std::min(end + 1, bytes.size());
    }
    row.size = bytes.size();
    row.createdUnix = -static_cast<int64_t>(bytes.size());
    const std::vector<ParsedRow> read = readSearchJson(writeRows({row}));
    if (read.size() != 1 || !sameRow(read[0], row)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkReadRowsRoundTrip(bytes);
    checkEscapingRoundTrip(bytes);
    return 0;
}
