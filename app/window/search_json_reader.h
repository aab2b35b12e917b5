// Reads the engine's search answer back into rows. It accepts exactly the
// shape the engine writes (nine members, fixed kinds); anything unexpected
// inside an object empties the whole answer, while an answer cut off after a
// complete object keeps the rows read so far.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ParsedRow {
    std::u16string name;
    std::u16string path;
    std::u16string extension;
    uint64_t size = 0;
    int64_t createdUnix = 0;
    int64_t modifiedUnix = 0;
    int64_t changedUnix = 0;
    bool isDirectory = false;
    uint64_t category = 0;
};

std::vector<ParsedRow> readSearchJson(std::string_view text);
