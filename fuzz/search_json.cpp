// The front end's reader of search answers on arbitrary bytes, and the
// engine's answers (and so its escaping) read back through it.
//  - Any text reads without a crash, and the rows it yields, written again by
//    the engine's writer, read back to the same rows.
//  - Any three texts (the input split at NUL bytes), written as a row by the
//    engine, read back to themselves after the UTF-8 round trip that every
//    engine text goes through.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf_text.h"
#include "tests/support/search_answer.h"

namespace {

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
        row.category &= 0xFF;  // the engine's category is one byte
        row.name = throughUtf8(row.name);
        row.path = throughUtf8(row.path);
        row.extension = throughUtf8(row.extension);
    }
    const std::string text = rewrittenSearchJson(rows);
    if (!isWholeSearchAnswer(text)) std::abort();
    const std::vector<ParsedRow> again = readSearchJson(text);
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
    const std::vector<ParsedRow> read = readSearchJson(rewrittenSearchJson({row}));
    if (read.size() != 1 || !sameRow(read[0], row)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkReadRowsRoundTrip(bytes);
    checkEscapingRoundTrip(bytes);
    return 0;
}
