// Checks on search answers as the engine writes them, shared by the stress
// test and the fuzz target of the front end's reader.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/window/search_json_reader.h"
#include "engine/search/search_json.h"

inline SearchRow searchRowOf(const ParsedRow& parsed) {
    SearchRow row;
    row.name = parsed.name;
    row.path = parsed.path;
    row.extension = parsed.extension;
    row.size = parsed.size;
    row.createdUnix = parsed.createdUnix;
    row.modifiedUnix = parsed.modifiedUnix;
    row.changedUnix = parsed.changedUnix;
    row.isDirectory = parsed.isDirectory;
    row.category = static_cast<uint8_t>(parsed.category);
    return row;
}

// The rows written again by the engine's own writer.
inline std::string rewrittenSearchJson(const std::vector<ParsedRow>& rows) {
    std::vector<SearchRow> written;
    written.reserve(rows.size());
    for (const ParsedRow& row : rows) written.push_back(searchRowOf(row));
    return writeSearchJson(written);
}

// True when text is exactly an answer the engine can write: read and written
// again it gives the same bytes, so nothing is cut, doubled or left unescaped.
inline bool isWholeSearchAnswer(std::string_view text) { return rewrittenSearchJson(readSearchJson(text)) == text; }
