#include "engine/search/content_search.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/ascii.h"
#include "base/utf_text.h"
#include "base/white_space.h"
#include "platform/ansi_code_page.h"
#include "platform/file_reader.h"
#include "platform/thread_exit.h"

namespace {

std::atomic<int64_t>& budgetForTesting() {
    static std::atomic<int64_t> milliseconds{-1};
    return milliseconds;
}

// What ends a read early: a newer search, the caller, or the budget.
struct ReadLimits {
    const WorkTicket& ticket;
    const std::atomic<bool>* stop;
    ContentDeadline* deadline;

    bool stopped() const {
        return ticket.superseded() || (stop != nullptr && stop->load(std::memory_order_relaxed)) ||
               (deadline != nullptr && deadline->reached());
    }
};

// Where the first 4 KiB block of nothing but NUL bytes starts in the got
// bytes of chunk read at offset, counting only blocks at multiples of the
// block size in the file; got when there is none.
size_t firstNulBlock(const unsigned char* chunk, size_t got, uint64_t offset) {
    constexpr size_t block = contentNulBlockBytes;
    static constexpr unsigned char zeros[block] = {};
    for (size_t at = static_cast<size_t>((block - offset % block) % block); at + block <= got; at += block) {
        // Text seldom has even one NUL: most blocks end at their first byte.
        if (chunk[at] == 0 && std::memcmp(chunk + at, zeros, block) == 0) return at;
    }
    return got;
}

// Decoded text of one chunk after the carry from the chunk before, for the
// terms the byte search cannot take (one holding U+FFFD, a double-byte ANSI
// code page). Each decoder keeps its own buffer per thread, reused across files.
struct DecodedText {
    std::u16string_view term;
    std::u16string& text;
    size_t carried = 0;

    DecodedText(std::u16string_view searched, std::u16string& buffer) : term(searched), text(buffer) { text.clear(); }

    // The decoder appends the chunk's text after this.
    std::u16string& begin() {
        text.resize(carried);
        return text;
    }

    // Folds the new text, looks for the term in carry + text, and keeps the
    // tail that a match straddling into the next chunk would need.
    bool matches() {
        for (size_t i = carried; i < text.size(); ++i) text[i] = asciiLower(text[i]);
        if (std::u16string_view(text).find(term) != std::u16string_view::npos) return true;
        const size_t keep = term.size() < 2 ? 0 : std::min(text.size(), term.size() - 1);
        text.erase(0, text.size() - keep);
        carried = keep;
        return false;
    }
};

enum class DecodeBuffer { Utf8, Ansi };

struct DecodeBuffers {
    std::array<std::u16string, 2> texts;
};

std::u16string& decodeBuffer(DecodeBuffer which) {
    return perThread<DecodeBuffers>().texts[static_cast<size_t>(which)];
}

void dropLeadingByteOrderMark(std::u16string& text, size_t from) {
    if (text.size() > from && text[from] == 0xFEFF) text.erase(from, 1);
}

// Bytes at the end of data that start a UTF-8 sequence the next chunk completes.
size_t incompleteTail(const unsigned char* data, size_t n) {
    if (n == 0) return 0;
    const unsigned char last = data[n - 1];
    if (last >= 0x80 && last <= 0xBF) {
        size_t continuations = 0;
        while (continuations < 3 && continuations < n && data[n - 1 - continuations] >= 0x80 &&
               data[n - 1 - continuations] <= 0xBF) {
            ++continuations;
        }
        if (continuations == n) return n;
        const unsigned char lead = data[n - 1 - continuations];
        const size_t k = continuations + 1;
        if (lead >= 0xE0 && lead <= 0xEF && k < 3) return k;
        if (lead >= 0xF0 && lead <= 0xF7 && k < 4) return k;
        return 0;
    }
    return last >= 0xC0 && last <= 0xF7 ? 1 : 0;
}

enum class Detected { Utf8ThenAnsi, Utf16Le, Utf16Be, NotText };

Detected detect(const unsigned char* bytes, size_t n) {
    if (n == 0) return Detected::Utf8ThenAnsi;
    if (n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) return Detected::Utf8ThenAnsi;
    if (n >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return Detected::Utf16Le;
    if (n >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return Detected::Utf16Be;
    size_t zeroOdd = 0;
    size_t zeroEven = 0;
    size_t controls = 0;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char byte = bytes[i];
        if (byte == 0) {
            if (i % 2) ++zeroOdd;
            else ++zeroEven;
        } else if ((byte >= 1 && byte <= 8) || (byte >= 14 && byte <= 31)) {
            ++controls;
        }
    }
    const size_t threshold = std::max<size_t>(n / 8, 4);
    if (zeroOdd >= threshold && 4 * zeroEven <= zeroOdd) return Detected::Utf16Le;
    if (zeroEven >= threshold && 4 * zeroOdd <= zeroEven) return Detected::Utf16Be;
    if (zeroEven + zeroOdd >= std::max<size_t>(n / 10, 8) || 5 * controls > n) return Detected::NotText;
    return Detected::Utf8ThenAnsi;
}

// The decoders that look at the bytes of one file, each with its own state.
// chunk() sees every chunk once, with carried earlier bytes of the file right
// before it in memory; it is true as soon as one decoder finds the term.
struct Decoders {
    const ContentTerm& content;
    bool utf8 = false;
    bool ansi = false;
    bool utf16 = false;
    bool bigEndian = false;
    DecodedText utf8Text;
    DecodedText ansiText;
    size_t pending = 0;       // UTF-8 bytes of an incomplete sequence, just before the next chunk
    uint64_t textStart = 0;   // where the text begins: after a byte-order mark
    bool first = true;

    explicit Decoders(const ContentTerm& term)
        : content(term),
          utf8Text(term.term, decodeBuffer(DecodeBuffer::Utf8)),
          ansiText(term.term, decodeBuffer(DecodeBuffer::Ansi)) {}

    // A byte needle's window: the chunk and the bytes before it that a match
    // ending inside the chunk may start in, never before the text.
    static std::pair<const unsigned char*, size_t> window(const unsigned char* chunk, size_t got, size_t carried,
                                                          uint64_t offset, size_t length, uint64_t start) {
        const uint64_t from = std::max(offset - std::min<uint64_t>(carried, length > 0 ? length - 1 : 0), start);
        const auto shift = static_cast<ptrdiff_t>(static_cast<int64_t>(from) - static_cast<int64_t>(offset));
        return {chunk + shift, static_cast<size_t>(offset + got - from)};
    }

    bool utf8Chunk(const unsigned char* chunk, size_t got, size_t carried, uint64_t offset) {
        if (content.utf8Bytes) {
            if (first && got >= 3 && chunk[0] == 0xEF && chunk[1] == 0xBB && chunk[2] == 0xBF) textStart = 3;
            const auto [at, n] = window(chunk, got, carried, offset, content.utf8.pattern.size(), textStart);
            return content.utf8.find(at, n);
        }
        const char* data = reinterpret_cast<const char*>(chunk) - pending;
        const size_t n = pending + got;
        const size_t tail = incompleteTail(chunk - pending, n);
        std::u16string& text = utf8Text.begin();
        const size_t start = text.size();
        appendWide(text, std::string_view(data, n - tail));
        if (first) dropLeadingByteOrderMark(text, start);
        pending = tail;
        return utf8Text.matches();
    }

    bool ansiChunk(const unsigned char* chunk, size_t got, size_t carried, uint64_t offset) {
        if (content.ansiBytes) {
            const auto [at, n] = window(chunk, got, carried, offset, content.ansi.pattern.size(), 0);
            return content.ansi.find(at, n);
        }
        // A double-byte character cut by the chunk boundary decodes wrongly,
        // as the code page's own conversion of the chunk gives it.
        appendAnsiAsWide(ansiText.begin(), std::string_view(reinterpret_cast<const char*>(chunk), got));
        return ansiText.matches();
    }

    bool utf16Chunk(const unsigned char* chunk, size_t got, size_t carried, uint64_t offset) {
        const UnitNeedle& needle = bigEndian ? content.utf16be : content.utf16le;
        // The byte-order mark of either kind is the unit FEFF.
        if (first && got >= 2 && ((chunk[0] == 0xFF && chunk[1] == 0xFE && !bigEndian) ||
                                  (chunk[0] == 0xFE && chunk[1] == 0xFF && bigEndian))) {
            textStart = 2;
        }
        const auto [at, n] = window(chunk, got, carried, offset, 2 * needle.term.size(), textStart);
        const uint64_t from = offset + got - n;
        return needle.find(at, n, static_cast<size_t>((from - textStart) & 1));
    }

    bool chunk(const unsigned char* bytes, size_t got, size_t carried, uint64_t offset) {
        const bool found = (utf8 && utf8Chunk(bytes, got, carried, offset)) ||
                           (ansi && ansiChunk(bytes, got, carried, offset)) ||
                           (utf16 && utf16Chunk(bytes, got, carried, offset));
        first = false;
        return found;
    }

    // At the end of the file: an incomplete UTF-8 sequence decodes alone.
    bool finish(const unsigned char* end) {
        if (!utf8 || content.utf8Bytes || pending == 0) return false;
        std::u16string& text = utf8Text.begin();
        const size_t start = text.size();
        appendWide(text, std::string_view(reinterpret_cast<const char*>(end) - pending, pending));
        if (first) dropLeadingByteOrderMark(text, start);
        return utf8Text.matches();
    }
};

struct ChunkBuffer {
    std::vector<unsigned char> bytes;
};

// One 256 KiB chunk buffer per thread, kept for its life, with room in front
// for the bytes carried from the chunk before.
unsigned char* chunkBuffer(size_t room) {
    std::vector<unsigned char>& buffer = perThread<ChunkBuffer>().bytes;
    if (buffer.size() < room + contentChunkBytes) buffer.resize(room + contentChunkBytes);
    return buffer.data() + room;
}

// Reads the file from the start once and gives every chunk to the decoders.
// The first `sniffed` bytes are already at the chunk's start.
bool scanFile(FileReader& file, Decoders& decoders, unsigned char* chunk, size_t sniffed, const ReadLimits& limits) {
    const size_t room = decoders.content.carryBytes;
    const bool textOnly = decoders.content.encoding == ContentEncoding::Auto;
    size_t carried = 0;
    uint64_t offset = 0;
    for (bool firstRead = true;; firstRead = false) {
        if (limits.stopped()) return false;
        size_t got = 0;
        if (firstRead && sniffed > 0) {
            // The sniff was the start of the first chunk; its rest follows.
            size_t more = 0;
            if (sniffed == contentSniffBytes &&
                !file.readAt(sniffed, chunk + sniffed, contentChunkBytes - sniffed, more)) {
                break;
            }
            got = sniffed + more;
        } else if (!file.readAt(offset, chunk, contentChunkBytes, got)) {
            break;
        }
        if (got == 0) break;
        const size_t text = textOnly ? firstNulBlock(chunk, got, offset) : got;
        if (text > 0 && decoders.chunk(chunk, text, carried, offset)) return true;
        // The text ends at a NUL block: what came before it is all there is.
        if (text < got) return !limits.stopped() && decoders.finish(chunk + text);
        offset += got;
        // The last bytes of the file so far move in front of the next chunk.
        const size_t keep = std::min(room, carried + got);
        std::memmove(chunk - keep, chunk + got - keep, keep);
        carried = keep;
    }
    if (limits.stopped()) return false;
    return decoders.finish(chunk);
}

}  // namespace

ContentTerm prepareContentTerm(std::u16string_view term, ContentEncoding encoding) {
    ContentTerm content;
    content.term = term;
    content.encoding = encoding;
    content.utf8Bytes = utf8NeedleUsable(term);
    if (content.utf8Bytes) content.utf8 = utf8Needle(term);
    std::array<char16_t, 256> table;
    content.ansiBytes = ansiByteTable(table);
    if (content.ansiBytes) content.ansi = singleByteNeedle(term, table);
    content.ansiAsUtf8 = content.utf8Bytes && content.ansiBytes && content.ansi.sameAs(content.utf8);
    content.utf16le = utf16Needle(term, false);
    content.utf16be = utf16Needle(term, true);
    // Three UTF-8 bytes per unit at most; three for an incomplete sequence.
    content.carryBytes = std::max<size_t>(3, 3 * term.size());
    return content;
}

ContentDeadline::ContentDeadline() {
    const int64_t forTesting = budgetForTesting().load();
    at_ = std::chrono::steady_clock::now() +
          (forTesting >= 0 ? std::chrono::milliseconds(forTesting) : contentSearchBudget);
}

bool ContentDeadline::reached() {
    if (passed()) return true;
    if (std::chrono::steady_clock::now() < at_) return false;
    passed_.store(true, std::memory_order_relaxed);
    return true;
}

void setContentSearchBudgetForTesting(std::chrono::milliseconds budget) { budgetForTesting().store(budget.count()); }

bool contentMatches(std::u16string_view path, const ContentTerm& content, const WorkTicket& ticket,
                    const std::atomic<bool>* stop, ContentDeadline* deadline) {
    if (content.term.empty()) return true;
    const ReadLimits limits{ticket, stop, deadline};
    if (limits.stopped()) return false;
    FileReader file;
    if (!file.open(path, ReadPattern::sequential)) return false;
    unsigned char* chunk = chunkBuffer(content.carryBytes);
    Decoders decoders(content);
    size_t sniffed = 0;
    ContentEncoding encoding = content.encoding;
    if (encoding == ContentEncoding::Auto) {
        // The sniff is the first chunk's start: the file is still read once.
        if (!file.readAt(0, chunk, contentSniffBytes, sniffed) || limits.stopped()) return false;
        switch (detect(chunk, sniffed)) {
            case Detected::NotText: return false;
            case Detected::Utf16Le: encoding = ContentEncoding::Utf16Le; break;
            case Detected::Utf16Be: encoding = ContentEncoding::Utf16Be; break;
            case Detected::Utf8ThenAnsi:
                decoders.utf8 = true;
                decoders.ansi = !content.ansiAsUtf8;
                break;
        }
        if (sniffed == 0) return false;
    }
    switch (encoding) {
        case ContentEncoding::Auto: break;
        case ContentEncoding::Ansi: decoders.ansi = true; break;
        case ContentEncoding::Utf8: decoders.utf8 = true; break;
        case ContentEncoding::Utf16Le: decoders.utf16 = true; break;
        case ContentEncoding::Utf16Be:
            decoders.utf16 = true;
            decoders.bigEndian = true;
            break;
        default: return false;
    }
    return scanFile(file, decoders, chunk, sniffed, limits);
}

bool contentMatches(std::u16string_view path, const ContentTerm& content, uint64_t generation,
                    const std::atomic<bool>* stop, ContentDeadline* deadline) {
    return contentMatches(path, content, searchTicket(generation), stop, deadline);
}

bool contentMatches(std::u16string_view path, std::u16string_view term, ContentEncoding encoding,
                    const WorkTicket& ticket) {
    if (term.empty()) return true;
    return contentMatches(path, prepareContentTerm(term, encoding), ticket);
}
