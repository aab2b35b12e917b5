#include "platform/ansi_code_page.h"

#include <windows.h>

#include <climits>

void appendAnsiAsWide(std::u16string& out, std::string_view bytes) {
    // MultiByteToWideChar takes int counts; larger inputs go in pieces (a
    // double-byte character cut at a piece boundary decodes wrongly, as at any
    // chunk boundary of the caller).
    constexpr size_t largestPiece = INT_MAX / 2;
    while (!bytes.empty()) {
        const std::string_view piece = bytes.substr(0, largestPiece);
        bytes.remove_prefix(piece.size());
        const int length = static_cast<int>(piece.size());
        const int units = MultiByteToWideChar(CP_ACP, 0, piece.data(), length, nullptr, 0);
        if (units <= 0) continue;
        const size_t start = out.size();
        out.resize(start + static_cast<size_t>(units));
        const int written = MultiByteToWideChar(CP_ACP, 0, piece.data(), length,
                                                reinterpret_cast<wchar_t*>(out.data() + start), units);
        out.resize(start + static_cast<size_t>(written > 0 ? written : 0));
    }
}

bool ansiByteTable(std::array<char16_t, 256>& table) {
    CPINFO info{};
    if (!GetCPInfo(CP_ACP, &info) || info.MaxCharSize != 1) return false;
    for (unsigned byte = 0; byte < 256; ++byte) {
        const char in = static_cast<char>(byte);
        wchar_t out[2] = {};
        // Each byte must stand for exactly one unit, or the bytes of a chunk
        // would not line up with its text.
        if (MultiByteToWideChar(CP_ACP, 0, &in, 1, out, 2) != 1) return false;
        table[byte] = static_cast<char16_t>(out[0]);
    }
    return true;
}
