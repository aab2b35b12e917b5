/*
 * Loads a file as UTF-16 text and picks attribute values, numbers and colours out of it by plain
 * search. parseNumber and numberAttribute build on readNumber, which copies a short run of
 * characters into a char buffer and lets parseFloatPrefix convert it. Input that cannot be read
 * shows up as an empty text, nullopt, false or a fallback value, so a caller that must tell a real
 * 0 from an absent attribute has to call findAttribute itself.
 */
#include "icons/icon_text.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "base/utf_text.h"
#include "platform/native_path.h"

std::u16string readUtf8TextFile(std::u16string_view path) {
    const NativePath native = toNativePath(path);
    if (native.empty()) return {};
    // Binary mode hands the bytes over unchanged; text mode on Windows would translate line ends
    // and stop at a Ctrl+Z byte.
    std::ifstream in(std::filesystem::path(native), std::ios::binary);
    if (!in) return {};
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return {};
    std::string_view content = bytes;
    if (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
    if (content.empty()) return {};
    return utf8ToWide(content);
}

std::optional<std::u16string_view> findAttribute(std::u16string_view text, std::u16string_view name, size_t from) {
    // The key includes the equals sign and the double quote, so an attribute written with blanks
    // around the sign or with single quotes is not found.
    std::u16string key(name);
    key += u"=\"";
    // from is compared first because the unsigned subtraction would wrap for a position past the
    // end.
    if (from > text.size() || text.size() - from < key.size()) return std::nullopt;
    const size_t found = text.find(key, from);
    if (found == std::u16string_view::npos) return std::nullopt;
    const size_t start = found + key.size();
    const size_t end = text.find(u'"', start);
    if (end == std::u16string_view::npos) return std::nullopt;
    // The result is a view into text and is valid only as long as the caller's characters are.
    return text.substr(start, end - start);
}

bool isBlankUnit(char16_t unit) {
    return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\v' || unit == u'\f' || unit == u'\r';
}

namespace {

// Characters that can stand in a float's text (digits, signs, point,
// exponents, hexadecimal digits, inf and nan). Copying stops at anything
// else, so a run of path commands is not copied as one number.
bool isNumberUnit(char16_t unit) {
    if (unit >= u'0' && unit <= u'9') return true;
    switch (unit) {
        case u'+': case u'-': case u'.': case u'x': case u'X': case u'p': case u'P':
        case u'i': case u'I': case u'n': case u'N': case u't': case u'T': case u'y': case u'Y':
        // These belong to the nan(...) form.
        case u'(': case u')': case u'_':
            return true;
        default:
            return (unit >= u'a' && unit <= u'f') || (unit >= u'A' && unit <= u'F');
    }
}

// Longest float prefix of an ASCII text without leading blanks; the number
// of characters used, 0 when none convert.
size_t parseFloatPrefix(const char* begin, const char* end, float& value) {
    // from_chars accepts neither a leading plus nor a 0x prefix, so both are taken off by hand
    // before it is called.
    const char* body = begin;
    bool negative = false;
    if (body < end && (*body == '+' || *body == '-')) {
        negative = *body == '-';
        ++body;
    }
    float magnitude = 0;
    const char* used = nullptr;
    if (end - body >= 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
        const auto hex = std::from_chars(body + 2, end, magnitude, std::chars_format::hex);
        if (hex.ec == std::errc::invalid_argument) {
            magnitude = 0;  // "0x" without hexadecimal digits reads as 0
            // Only the 0 counts as used, so the next read starts at the x.
            used = body + 1;
        } else {
            if (hex.ec == std::errc::result_out_of_range) magnitude = std::numeric_limits<float>::infinity();
            used = hex.ptr;
        }
    } else {
        const auto result = std::from_chars(body, end, magnitude, std::chars_format::general);
        if (result.ec == std::errc::invalid_argument) return 0;
        // Even when the value is out of range, from_chars sets ptr past the whole number and
        // leaves magnitude alone, so the length is already right and only the value remains to be
        // settled.
        used = result.ptr;
        if (result.ec == std::errc::result_out_of_range) {
            // Too large gives infinity, too small gives 0, as wcstof does.
            double wide = 0;
            const auto again = std::from_chars(body, used, wide, std::chars_format::general);
            if (again.ec == std::errc{}) {
                magnitude = static_cast<float>(wide);
            } else {
                const std::string_view digits(body, static_cast<size_t>(used - body));
                // 1e-50 fits a double and has become 0 above. 1e400 and 1e-400 do not fit, and the
                // minus after the exponent letter tells them apart.
                const bool tiny = digits.find("e-") != std::string_view::npos ||
                                  digits.find("E-") != std::string_view::npos;
                magnitude = tiny ? 0.0f : std::numeric_limits<float>::infinity();
            }
        }
    }
    value = negative ? -magnitude : magnitude;
    // Counted from begin, so a sign is included and the caller can add the result to its start.
    return static_cast<size_t>(used - begin);
}

}  // namespace

bool readNumber(std::u16string_view text, size_t& position, float& value) {
    size_t start = position;
    while (start < text.size() && isBlankUnit(text[start])) ++start;
    // A float's text is short; the cap keeps a long run without separators
    // from being copied again for every number in it.
    constexpr size_t longestNumberText = 256;
    char buffer[longestNumberText];
    size_t length = 0;
    while (start + length < text.size() && length < longestNumberText && isNumberUnit(text[start + length])) {
        // The cast loses nothing, since isNumberUnit lets only ASCII characters through.
        buffer[length] = static_cast<char>(text[start + length]);
        ++length;
    }
    float parsed = 0;
    // The copied run may hold several numbers: for 10-5 the conversion stops at the minus and uses
    // 2 characters, so the next call reads -5.
    const size_t used = parseFloatPrefix(buffer, buffer + length, parsed);
    // Only blanks are skipped before a number; at a comma the buffer stays empty and the read
    // fails here.
    if (used == 0) return false;
    value = parsed;
    position = start + used;
    return true;
}

float parseNumber(std::u16string_view text, float fallback) {
    size_t position = 0;
    float value = 0;
    return readNumber(text, position, value) ? value : fallback;
}

float numberAttribute(std::u16string_view text, std::u16string_view name, size_t from) {
    const auto value = findAttribute(text, name, from);
    return value ? parseNumber(*value, 0) : 0;
}

namespace {

int hexDigit(char16_t unit) {
    if (unit >= u'0' && unit <= u'9') return unit - u'0';
    if (unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
    return -1;
}

}  // namespace

IconColor parseColor(std::u16string_view text, IconColor fallback) {
    if (text.empty() || text[0] != u'#') return fallback;
    const size_t length = text.size();
    if (length != 4 && length != 5 && length != 7 && length != 9) return fallback;
    // Eight digits are the most that the accepted lengths allow, as the # is not stored.
    int digits[8] = {};
    for (size_t i = 1; i < length; ++i) {
        digits[i - 1] = hexDigit(text[i]);
        if (digits[i - 1] < 0) return fallback;
    }
    const bool shortForm = length <= 5;
    const size_t alphaDigits = (length == 5) ? 1 : (length == 9 ? 2 : 0);
    // Steps over the alpha digits: for #80FF0000 rgb starts at the third digit, and the channels
    // are 255, 0 and 0.
    const int* rgb = digits + alphaDigits;
    auto channel = [&](int index) {
        // Times 17 doubles a digit, as d * 16 + d: #F80 gives 255, 136 and 0, the same as #FF8800.
        return static_cast<uint8_t>(shortForm ? rgb[index] * 17 : rgb[2 * index] * 16 + rgb[2 * index + 1]);
    };
    return iconRgb(channel(0), channel(1), channel(2));
}
