// File sizes as people read them: powers of 1024 with one decimal ("1.5 KB"),
// the byte count below 1024 ("1023 B").
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Units above bytes, each 1024 times the one before. A host passes the first
// ones it shows; sizes past the last stay in the last ("2048.0 TB").
inline constexpr std::string_view sizeUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};

std::string formatSize(uint64_t bytes, std::span<const std::string_view> units);
