/*
 * Runs the content matcher on small files written to a temporary tree and compares its yes or no
 * with a known answer. The main table sends each query through the parser first, so the prefix as
 * typed selects the encoding the matcher gets. The other tests call the matcher directly to pin
 * down when it must refuse: missing files, folders, outdated tickets, dotted paths and links. Path
 * syntax is also checked alone, without touching the disk.
 */
#include "engine/search/content_search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/utf_text.h"
#include "engine/core/engine_state.h"
#include "engine/search/query_parser.h"
#include "platform/file_reader.h"
#include "tests/support/temp_tree.h"

namespace {

// Writes each unit byte by byte, so the result does not depend on the byte order of the machine
// running the test.
std::string utf16(std::u16string_view text, bool bigEndian, bool byteOrderMark) {
    std::string out;
    if (byteOrderMark) out += bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        out += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return out;
}

std::string png() {
    static const char header[] = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0";
    // The explicit length keeps the zero bytes inside the header, where a plain C string would end
    // at the first one; the 1 taken off is the literal's own terminator.
    std::string bytes(header, sizeof header - 1);
    // The term is present as plain bytes in every 9-byte piece, so a miss in Auto mode comes from
    // treating the file as binary, while a forced ANSI search still finds it.
    for (int i = 0; i < 200; ++i) bytes += std::string("\0\0\x01\x02hello", 9);
    return bytes;
}

// The bytes are a std::string because many cases hold zero bytes; the name doubles as the file
// name, so it must be unique in the table.
struct ContentCase {
    const char* name;
    std::string bytes;
    const char* query;  // a content term as typed
    bool found;
};

// Each case's file is searched with the term and encoding its query parses to.
TEST(ContentSearch, FindsTermsInEveryEncoding) {
    // Leaves three bytes in the first chunk, so "hello" is split into "hel" and "lo". In the
    // UTF-16 case the mark takes two bytes and the filler the rest of the chunk, so the term
    // begins exactly on the boundary.
    const std::string chunkMinus = std::string(contentChunkBytes - 3, 'x');
    const ContentCase cases[] = {
        {"utf8", "say HELLO there", "content:hello", true},
        {"utf8-bom", "\xEF\xBB\xBFHello", "content:hello", true},
        {"utf16le-bom", utf16(u"x Hello", false, true), "content:hello", true},
        {"utf16be-bom", utf16(u"x HELLO", true, true), "content:hello", true},
        {"utf16le-no-bom", utf16(u"plain text that says hello in UTF-16", false, false), "content:hello", true},
        {"utf16be-no-bom", utf16(u"plain text that says hello in UTF-16", true, false), "content:hello", true},
        {"absent", "nothing to see", "content:hello", false},
        {"png-auto", png(), "content:hello", false},
        {"png-ansi", png(), "ansicontent:hello", true},
        {"boundary", chunkMinus + "hello", "content:hello", true},
        {"boundary-utf16", utf16(std::u16string(contentChunkBytes / 2 - 1, u'x') + u"hello", false, true),
         "utf16content:hello", true},
        {"cut-e-acute", std::string(contentChunkBytes - 1, 'x') + "\xC3\xA9", "utf8content:é", true},
        {"cut-e-acute-auto", std::string(contentChunkBytes - 1, 'x') + "\xC3\xA9!", "content:é!", true},
        {"cafe-1252", "menu: caf\xE9 au lait", "content:café", true},
        {"cafe-1252-ansi", "caf\xE9", "ansicontent:café", true},
        {"cafe-1252-utf8-only", "caf\xE9", "utf8content:café", false},
        {"no-non-ascii-folding", "\xC3\xA9t\xC3\xA9", "content:É", false},
        {"empty", "", "content:x", false},
        {"be-term-on-le", utf16(u"abc", false, true), "utf16becontent:abc", false},
        {"le-term-on-le", utf16(u"abc", false, true), "utf16content:abc", true},
        {"utf8-bom-not-in-text", "\xEF\xBB\xBF" "abc", "utf8content:\xEF\xBB\xBF" "abc", false},
        // Auto reads text up to a 4 KiB block of NUL bytes (a sparse file's
        // hole reads so); a forced encoding reads on.
        {"before-nul-block", std::string(5000, 'x') + " needle" + std::string(8192, '\0') + "more", "content:needle",
         true},
        {"after-nul-block", std::string(5000, 'x') + std::string(8192, '\0') + "needle", "content:needle", false},
        {"after-nul-block-forced", std::string(5000, 'x') + std::string(8192, '\0') + "needle", "utf8content:needle",
         true},
        {"nul-block-second-chunk", std::string(contentChunkBytes, 'x') + std::string(4096, '\0') + "needle",
         "content:needle", false},
        {"nul-run-shorter-than-a-block", std::string(5000, 'x') + std::string(3000, '\0') + "needle",
         "content:needle", true},
    };
    TempTree tree;
    for (const auto& c : cases) {
        tree.writeFile(c.name, c.bytes);
        const SearchQuery query = parseQuery(utf8ToWide(c.query));
        // Stops at a query that yields no content term, since an empty term can match and would
        // hide the parsing error.
        ASSERT_TRUE(query.hasContent) << c.query;
        EXPECT_EQ(contentMatches(tree.enginePath(c.name), query.contentTerm, query.contentEncoding, WorkTicket{}), c.found)
            << c.name;
    }
}

TEST(ContentSearch, UnreadableFilesAndCancelledSearchesNeverMatch) {
    TempTree tree;
    tree.writeFile("a.txt", "hello");
    EXPECT_FALSE(contentMatches(tree.enginePath("missing.txt"), u"hello", ContentEncoding::Auto, WorkTicket{}));
    tree.makeFolder("folder");
    EXPECT_FALSE(contentMatches(tree.enginePath("folder"), u"hello", ContentEncoding::Ansi, WorkTicket{}));
    // A ticket is current only while its number equals the shared generation, so current + 1
    // stands for a search that has been replaced, without changing the global state.
    const uint64_t current = engineState().searchGeneration.load();
    EXPECT_TRUE(contentMatches(tree.enginePath("a.txt"), u"hello", ContentEncoding::Utf8, searchTicket(current)));
    EXPECT_FALSE(contentMatches(tree.enginePath("a.txt"), u"hello", ContentEncoding::Utf8, searchTicket(current + 1)));
    // An empty term matches even with the outdated ticket that failed just above.
    EXPECT_TRUE(contentMatches(tree.enginePath("a.txt"), u"", ContentEncoding::Utf8, searchTicket(current + 1)));
}

TEST(ContentSearch, ReadsOnlyPlainDrivePaths) {
    // A plain path has a drive letter, a colon and a separator of either kind, and no component
    // that is exactly "." or "..". Names that merely contain dots, such as "..." or "a..b", pass.
    const struct {
        const char16_t* path;
        bool plain;
    } cases[] = {
        {u"C:\\docs\\a.txt", true},     {u"c:/docs/a.txt", true},        {u"C:\\", true},
        {u"C:\\..\\etc\\passwd", false}, {u"C:\\docs\\..", false},      {u"C:\\.\\a.txt", false},
        {u"C:/docs/../../x", false},       {u"C:\\docs\\..\\", false},    {u"C:a.txt", false},
        {u"\\\\server\\share\\a", false}, {u"docs\\a.txt", false},        {u"C:\\docs\\...\\a", true},
        {u"C:\\docs\\.hidden", true},    {u"C:\\docs\\a..b", true},
    };
    for (const auto& c : cases) EXPECT_EQ(isPlainDrivePath(c.path), c.plain) << wideToUtf8(c.path);
}

// A link or a dotted path inside the drive must not lead the reader to a
// file outside it: only the drive's own regular files are read.
TEST(ContentSearch, NeverFollowsALinkOrLeavesTheDrive) {
    TempTree outside(u'U');
    outside.writeFile("secret.txt", "the secret needle");
    TempTree tree;
    tree.writeFile("plain.txt", "a needle");
    tree.makeFolder("sub");
    // The file system would resolve this to plain.txt, which holds the term, so the miss can only
    // come from refusing the path; the next check shows the same file matches by its direct path.
    const std::u16string dotted = tree.enginePath("sub") + u"\\..\\plain.txt";
    EXPECT_FALSE(contentMatches(dotted, u"needle", ContentEncoding::Auto, WorkTicket{}));
    EXPECT_TRUE(contentMatches(tree.enginePath("plain.txt"), u"needle", ContentEncoding::Auto, WorkTicket{}));

    std::error_code error;
    std::filesystem::create_symlink(outside.nativePath("secret.txt"), tree.nativePath("link.txt"), error);
    // Creating links may need a privilege or be unsupported; the dotted path checks have already
    // run by then.
    if (error) GTEST_SKIP() << "no symbolic links here";
    // The relative target resolves beside the link, so this one stays inside the tree and is
    // refused just the same.
    std::filesystem::create_symlink("plain.txt", tree.nativePath("inner-link.txt"), error);
    for (const char* link : {"link.txt", "inner-link.txt"}) {
        for (const ContentEncoding encoding : {ContentEncoding::Auto, ContentEncoding::Ansi}) {
            EXPECT_FALSE(contentMatches(tree.enginePath(link), u"needle", encoding, WorkTicket{})) << link;
        }
        // Opening directly shows that the reader itself turns the link away, not the matching
        // above it.
        FileReader reader;
        EXPECT_FALSE(reader.open(tree.enginePath(link), ReadPattern::sequential)) << link;
    }
}

}  // namespace
