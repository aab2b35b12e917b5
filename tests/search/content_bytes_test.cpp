// The content readers look for a term's bytes instead of decoding: their
// answers must equal decoding the whole file and searching the text, for
// every encoding, across chunk boundaries, with broken sequences and
// byte-order marks; and a file is read once.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/utf_text.h"
#include "base/white_space.h"
#include "engine/search/content_search.h"
#include "platform/ansi_code_page.h"
#include "platform/file_reader.h"
#include "tests/support/temp_tree.h"

namespace {

// The text of a whole file as the readers would decode it, lower-cased.
std::u16string utf8Text(const std::string& bytes) {
    std::u16string text = asciiLower(utf8ToWide(bytes));
    if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
    return text;
}

std::u16string ansiText(const std::string& bytes) {
    std::u16string text;
    appendAnsiAsWide(text, bytes);
    return asciiLower(text);
}

std::u16string utf16Text(const std::string& bytes, bool bigEndian) {
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        text.push_back(static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first));
    }
    if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
    return asciiLower(text);
}

bool holds(const std::u16string& text, std::u16string_view term) { return text.find(term) != std::u16string::npos; }

// Text built from pieces that trip byte matching: letters in both cases, é
// in UTF-8 and Windows-1252, cut and stray sequence bytes, byte-order marks,
// a four-byte character; now and then the start pushed so that the middle
// lands on a chunk boundary.
std::string randomText(std::mt19937& random) {
    static const char* pieces[] = {"abc", "ABC", "aBc ", "\xC3\xA9", "\xC3\x89", "\xE9", "\xC3", "\xA9", "\xEF\xBB\xBF",
                                   "\xFF", "x", "\xF0\x9F\x98\x80", "\xED\xA0\x80", "caf", "CAF", "-7", " "};
    std::string text;
    if (random() % 4 == 0) text = std::string(contentChunkBytes - 1 - random() % 8, 'x');
    const size_t count = 1 + random() % 12;
    for (size_t i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
    if (random() % 3 == 0) text.insert(0, "\xEF\xBB\xBF");
    return text;
}

std::string randomUtf16(std::mt19937& random, bool bigEndian) {
    static const char16_t* pieces[] = {u"abc", u"ABC", u"\u00E9", u"\u6100", u"\u4100", u"\xFEFF", u"x", u"\xD83D\xDE00"};
    std::u16string units;
    if (random() % 4 == 0) units = std::u16string(contentChunkBytes / 2 - random() % 4, u'x');
    const size_t count = 1 + random() % 10;
    for (size_t i = 0; i < count; ++i) units += pieces[random() % std::size(pieces)];
    std::string bytes;
    if (random() % 5 == 0) bytes += 'z';  // every unit off by one byte
    for (const char16_t unit : units) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    if (random() % 2 == 0) bytes += 'q';  // an odd byte at the end
    return bytes;
}

TEST(ContentBytes, AnswersEqualDecodingTheWholeFile) {
    const std::u16string terms[] = {u"abc", u"a", u"bca", u"\u00E9", u"\u00E9a", u"caf\u00E9", u"\xFFFD", u"c\xFFFD",
                                    u"\xD83D\xDE00", u"\xFEFF" u"abc", u"-7", u"\u00C9", u"ABC", u"\u00E9\xFFFD"};
    const std::u16string unitTerms[] = {u"abc", u"\u00E9", u"a", u"\u6100", u"c\u00E9", u"\xFEFF" u"x", u"\xDE00"};
    std::mt19937 random(7);
    TempTree tree;
    for (int file = 0; file < 100; ++file) {
        const std::string name = "f" + std::to_string(file);
        const std::string text = randomText(random);
        tree.writeFile(name, text);
        const std::u16string path = tree.enginePath(name);
        const std::u16string asUtf8 = utf8Text(text);
        const std::u16string asAnsi = ansiText(text);
        for (const std::u16string& term : terms) {
            const bool utf8 = holds(asUtf8, term);
            const bool ansi = holds(asAnsi, term);
            EXPECT_EQ(contentMatches(path, term, ContentEncoding::Utf8, WorkTicket{}), utf8)
                << name << " utf8 " << wideToUtf8(term);
            EXPECT_EQ(contentMatches(path, term, ContentEncoding::Ansi, WorkTicket{}), ansi)
                << name << " ansi " << wideToUtf8(term);
            EXPECT_EQ(contentMatches(path, term, ContentEncoding::Auto, WorkTicket{}), utf8 || ansi)
                << name << " auto " << wideToUtf8(term);
        }
        const bool bigEndian = file % 2 == 1;
        const std::string units = randomUtf16(random, bigEndian);
        tree.writeFile(name + ".u16", units);
        const std::u16string unitPath = tree.enginePath(name + ".u16");
        const std::u16string asUnits[] = {utf16Text(units, false), utf16Text(units, true)};
        for (const std::u16string& term : unitTerms) {
            for (const bool asBigEndian : {false, true}) {
                const ContentEncoding encoding = asBigEndian ? ContentEncoding::Utf16Be : ContentEncoding::Utf16Le;
                EXPECT_EQ(contentMatches(unitPath, term, encoding, WorkTicket{}), holds(asUnits[asBigEndian], term))
                    << name << " utf16 " << asBigEndian << " " << wideToUtf8(term);
            }
        }
    }
}

std::atomic<uint64_t> bytesRead{0};

void countRead(size_t bytes) { bytesRead += bytes; }

// Auto mode looks for UTF-8 and ANSI text in the same bytes: a file without
// the term is read once from start to end; a non-text file only to its sniff.
TEST(ContentBytes, ReadsAFileOnce) {
    TempTree tree;
    const std::string text = std::string(3 * contentChunkBytes + 11, 'x') + "caf\xE9";
    tree.writeFile("text.txt", text);
    std::string binary(2 * contentChunkBytes, '\0');
    binary[0] = '\x89';
    tree.writeFile("binary.png", binary);
    const struct {
        const char* name;
        const char16_t* term;
        ContentEncoding encoding;
        uint64_t expected;
    } cases[] = {
        {"text.txt", u"needle", ContentEncoding::Auto, text.size()},
        {"text.txt", u"\u00E9", ContentEncoding::Auto, text.size()},  // found by ANSI on the last chunk only
        {"text.txt", u"needle", ContentEncoding::Utf16Le, text.size()},
        {"binary.png", u"needle", ContentEncoding::Auto, contentSniffBytes},
    };
    setReaderReadHookForTesting(countRead);
    for (const auto& c : cases) {
        bytesRead = 0;
        contentMatches(tree.enginePath(c.name), c.term, c.encoding, WorkTicket{});
        EXPECT_EQ(bytesRead.load(), c.expected) << c.name << " " << wideToUtf8(c.term);
    }
    setReaderReadHookForTesting(nullptr);
}

}  // namespace
