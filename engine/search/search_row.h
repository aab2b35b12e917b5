#pragma once

#include <cstdint>
#include <string>

// One result as collected before it becomes JSON.
struct SearchRow {
    std::u16string name;
    std::u16string path;
    std::u16string extension;
    uint64_t size = 0;
    int64_t createdUnix = 0;
    int64_t modifiedUnix = 0;
    int64_t changedUnix = 0;
    bool isDirectory = false;
    uint8_t category = 0;
    int32_t score = 0;  // ranked searches only; never written
};
