// Category codes stored in each record, decided once from the folder flag and
// the lower-case extension; searches filter on them with a 32-bit mask.
#pragma once

#include <cstdint>
#include <string_view>

enum Category : uint8_t {
    categoryVideo = 0,
    categoryAudio = 1,
    categoryCompressed = 2,
    categoryImage = 3,
    categoryExecutable = 4,
    categoryFolder = 5,
    categoryOther = 6,
};

// Exact, case-sensitive lookup: extensionOf has already lower-cased it.
Category classifyExtension(bool isDirectory, std::u16string_view extension);
