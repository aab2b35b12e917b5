#pragma once

#include <cstdint>
#include <string>

// Sizes in powers of two with one decimal ("1.5 KB"); below 1024 the byte count ("1023 B").
std::u16string formatSize(uint64_t bytes);
