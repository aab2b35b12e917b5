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
