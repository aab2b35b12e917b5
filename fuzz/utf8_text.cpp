// Text conversion and JSON escaping on arbitrary bytes: any input converts,
// well-formed UTF-8 survives the round trip, escaped text holds no raw control
// bytes and no unescaped quote.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf_text.h"
#include "engine/core/json_escape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string wide = utf8ToWide(bytes);
    const std::string back = wideToUtf8(wide);
    // The output of a conversion is always well formed, so it round-trips exactly.
    if (wideToUtf8(utf8ToWide(back)) != back) std::abort();
    if (back.find('\0') != std::string::npos && bytes.find('\0') == std::string_view::npos) std::abort();

    const std::string escaped = escapeJsonString(back);
    for (size_t i = 0; i < escaped.size(); ++i) {
        const auto c = static_cast<unsigned char>(escaped[i]);
        if (c < 0x20) std::abort();
        if (c == '\\') {
            ++i;  // the escaped character
            if (i >= escaped.size()) std::abort();
        } else if (c == '"') {
            std::abort();
        }
    }
    return 0;
}
