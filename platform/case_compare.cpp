/*
 * Folds UTF-16 text one code unit at a time through a 65,536-entry table and compares the folded
 * units. The table is filled from simpleUpperCase on first use; the other functions index it
 * directly, and equalsIgnoreCase checks the lengths before it leaves the units to the prefix test.
 */
#include "platform/case_compare.h"

#include "platform/case_mapping.h"

const char16_t* upperCaseTable() {
    // Initialized once even when several threads make the first call, and never freed, so the
    // pointer stays valid until the process ends.
    static const char16_t* table = [] {
        auto* built = new char16_t[0x10000];
        for (unsigned unit = 0; unit < 0x10000; ++unit) built[unit] = simpleUpperCase(static_cast<char16_t>(unit));
        return built;
    }();
    return table;
}

std::u16string upperCased(std::u16string_view text) {
    const char16_t* table = upperCaseTable();
    std::u16string folded(text.size(), u'\0');
    for (size_t i = 0; i < text.size(); ++i) folded[i] = table[text[i]];
    return folded;
}

bool startsWithIgnoreCase(std::u16string_view text, std::u16string_view prefix) {
    if (text.size() < prefix.size()) return false;
    const char16_t* table = upperCaseTable();
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (text[i] != prefix[i] && table[text[i]] != table[prefix[i]]) return false;
    }
    return true;
}

bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && startsWithIgnoreCase(a, b);
}

int compareIgnoreCase(std::u16string_view a, std::u16string_view b) {
    const char16_t* table = upperCaseTable();
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
        // Folding up decides where punctuation sorts: '_' (0x5F) against 'b' folded to 0x42 gives
        // 1, so "a_" sorts after "ab".
        const char16_t upperA = table[a[i]];
        const char16_t upperB = table[b[i]];
        if (upperA != upperB) return upperA < upperB ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}
