/*
 * Converts between UTF-8 and UTF-16 by way of code points. The two append functions do the work
 * and leave what out already holds in place; the other two converters wrap them with a fresh
 * string. Bad input becomes U+FFFD and decoding goes on, so callers that must know whether text
 * survives ask the two checks at the end.
 */
#include "base/utf_text.h"

#include <cstdint>

namespace {

constexpr char32_t replacement = 0xFFFD;

// Expects a code point up to 0x10FFFF that is no surrogate. Above 0xFFFF it splits in two: 0x1F600
// less 0x10000 is 0xF600, which gives 0xD83D and 0xDE00.
void appendUnit(std::u16string& out, char32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::u16string utf8ToWide(std::string_view text) {
    std::u16string out;
    appendWide(out, text);
    return out;
}

void appendWide(std::u16string& out, std::string_view text) {
    // Bytes are an upper bound for the units added: four bytes give at most two units when well
    // formed, and each U+FFFD uses up at least one byte.
    out.reserve(out.size() + text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        // Decode one sequence; a bad one yields U+FFFD for its maximal valid prefix.
        size_t need = 0;
        char32_t cp = 0;
        // The narrowed ranges below refuse overlong forms (after E0 and F0), surrogates (after ED)
        // and values above 0x10FFFF (after F4).
        char32_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            cp = c & 0x0F;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;  // no encoded surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            cp = c & 0x07;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            // A stray continuation byte, C0, C1 or anything from F5 up can't start a sequence, so
            // it is replaced alone.
            out.push_back(replacement);
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        for (size_t k = 0; k < need; ++k, ++j) {
            if (j >= n) {
                ok = false;
                break;
            }
            const unsigned char b = s[j];
            const bool inRange = k == 0 ? (b >= lo && b <= hi) : isContinuation(b);
            if (!inRange) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (b & 0x3F);
        }
        if (!ok) {
            out.push_back(replacement);
            // For E2 82 41, j stops at 41: one U+FFFD stands for E2 82, and the A is kept. At
            // least the lead byte is always passed, so the loop moves on.
            i = j;  // resume at the byte that broke the sequence
            continue;
        }
        appendUnit(out, cp);
        i = j;
    }
}

void appendUtf8(std::string& out, std::u16string_view text) {
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        char32_t cp = text[i];
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
            continue;
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            // Only a high surrogate directly before a low one makes a pair; the bound on i + 1
            // covers a high one at the end of the text.
            if (cp <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            } else {
                cp = replacement;
            }
        }
        if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
}

std::string wideToUtf8(std::u16string_view text) {
    std::string out;
    // Enough for ASCII; other text takes up to three bytes a unit and lets the string grow.
    out.reserve(text.size());
    appendUtf8(out, text);
    return out;
}

bool isWellFormedUtf8(std::string_view text) {
    // appendWide writes U+FFFD for every bad sequence, so a decode that gives
    // back the same bytes is exactly the well-formed case; plain ASCII needs no decode.
    bool ascii = true;
    for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // Comparing bytes, not searching for U+FFFD, lets text that really contains that character (EF
    // BF BD) pass.
    return ascii || wideToUtf8(utf8ToWide(text)) == text;
}

bool holdsLoneSurrogate(std::u16string_view text) {
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char16_t unit = text[i];
        if (unit < 0xD800 || unit > 0xDFFF) continue;
        if (unit <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Skips the low half too, which would otherwise count as alone on the next round.
            ++i;
            continue;
        }
        return true;
    }
    return false;
}
