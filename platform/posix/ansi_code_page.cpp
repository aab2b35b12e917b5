#include "platform/ansi_code_page.h"

#include <iconv.h>

#include <array>
#include <cstdint>

namespace {

// Windows-1252 is one byte per character, so iconv fills a table once and
// every later conversion is a lookup.
const std::array<char16_t, 256>& windows1252Table() {
    static const auto* table = [] {
        auto* built = new std::array<char16_t, 256>();
        iconv_t converter = iconv_open("UTF-16LE", "WINDOWS-1252");
        for (unsigned byte = 0; byte < 256; ++byte) {
            // The five bytes the code page leaves undefined keep their value,
            // as MultiByteToWideChar gives them.
            (*built)[byte] = static_cast<char16_t>(byte);
            if (converter == reinterpret_cast<iconv_t>(-1)) continue;
            char in = static_cast<char>(byte);
            unsigned char out[4] = {};
            char* inPointer = &in;
            char* outPointer = reinterpret_cast<char*>(out);
            size_t inLeft = 1;
            size_t outLeft = sizeof out;
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
            if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) != static_cast<size_t>(-1) &&
                outLeft == sizeof out - 2) {
                (*built)[byte] = static_cast<char16_t>(out[0] | (out[1] << 8));
            }
        }
        if (converter != reinterpret_cast<iconv_t>(-1)) iconv_close(converter);
        return built;
    }();
    return *table;
}

}  // namespace

void appendAnsiAsWide(std::u16string& out, std::string_view bytes) {
    const auto& table = windows1252Table();
    const size_t start = out.size();
    out.resize(start + bytes.size());
    char16_t* to = out.data() + start;
    for (const char byte : bytes) *to++ = table[static_cast<unsigned char>(byte)];
}

bool ansiByteTable(std::array<char16_t, 256>& table) {
    table = windows1252Table();
    return true;
}
