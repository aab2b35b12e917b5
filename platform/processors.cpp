/*
 * Turns the two text fields of a CPU quota into a whole number of processors.
 */
#include "platform/processors.h"

#include <charconv>

namespace {

std::optional<long long> positiveNumber(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be one positive number, so "max", "0", "-1" and "12x" all give nullopt.
    if (error != std::errc{} || end != text.data() + text.size() || value <= 0) return std::nullopt;
    return value;
}

}  // namespace

std::optional<size_t> processorsOfQuota(std::string_view quota, std::string_view period) {
    const std::optional<long long> share = positiveNumber(quota);
    const std::optional<long long> interval = positiveNumber(period);
    if (!share || !interval) return std::nullopt;
    // Rounds up: 150000 over 100000 is 249999 / 100000 = 2.
    return static_cast<size_t>((*share + *interval - 1) / *interval);
}
