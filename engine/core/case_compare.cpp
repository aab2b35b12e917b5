/*
 * Compares UTF-16 text without regard to case, one code unit at a time, through a table with an
 * upper-case entry for each of the 65,536 units, built on first use and never freed.
 */
#include "engine/core/case_compare.h"

#include "platform/case_mapping.h"

const char16_t* upperCaseTable() {
    static const char16_t* table = [] {
        auto* built = new char16_t[0x10000];
        for (unsigned unit = 0; unit < 0x10000; ++unit) built[unit] = simpleUpperCase(static_cast<char16_t>(unit));
        return built;
    }();
    return table;
}

bool startsWithIgnoreCase(std::u16string_view text, std::u16string_view prefix) {
    if (text.size() < prefix.size()) return false;
    const char16_t* table = upperCaseTable();
    for (size_t i = 0; i < prefix.size(); ++i) {
        // Units that are already equal skip both table lookups.
        if (text[i] != prefix[i] && table[text[i]] != table[prefix[i]]) return false;
    }
    return true;
}

bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && startsWithIgnoreCase(a, b);
}
