#include "engine/search/content_search.h"

#include <array>
#include <string>
#include <vector>

#include "engine/core/engine_state.h"
#include "engine/core/text.h"
#include "engine/search/query_text.h"
#include "platform/ansi_code_page.h"
#include "platform/file_reader.h"

namespace {

bool superseded(uint64_t generation) {
    return generation != 0 && engineState().searchGeneration.load() != generation;
}

// One 256 KiB byte buffer per reader and thread, kept for the thread's life.
// The UTF-8 reader's has room in front for the pending tail of the last chunk.
enum class ReaderBuffer { Ansi, Utf8, Utf16 };
constexpr size_t pendingRoom = 4;

char* readerBuffer(ReaderBuffer which) {
    thread_local std::array<std::vector<char>, 3> buffers;
    std::vector<char>& buffer = buffers[static_cast<size_t>(which)];
    if (buffer.empty()) buffer.resize(pendingRoom + contentChunkBytes);
    return buffer.data() + pendingRoom;
}

// Decoded text of one chunk, preceded by the carry from the chunk before.
// The buffer is per thread and reused, so files cost no allocation.
struct ChunkText {
    std::u16string_view term;
    std::u16string& text;
    size_t carried = 0;

    explicit ChunkText(std::u16string_view searched) : term(searched), text(threadBuffer()) { text.clear(); }

    static std::u16string& threadBuffer() {
        thread_local std::u16string buffer;
        return buffer;
    }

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

// Reads the next chunk into buffer; false at the end of the file, on a read
// error, or when the search has been superseded.
bool readChunk(FileReader& file, char* buffer, uint64_t& offset, size_t& got, uint64_t generation) {
    if (superseded(generation)) return false;
    got = 0;
    if (!file.readAt(offset, buffer, contentChunkBytes, got) || got == 0) return false;
    offset += got;
    return true;
}

void dropLeadingByteOrderMark(std::u16string& text, size_t from) {
    if (text.size() > from && text[from] == 0xFEFF) text.erase(from, 1);
}

bool readAnsi(FileReader& file, std::u16string_view term, uint64_t generation) {
    char* buffer = readerBuffer(ReaderBuffer::Ansi);
    ChunkText chunk(term);
    uint64_t offset = 0;
    size_t got = 0;
    while (readChunk(file, buffer, offset, got, generation)) {
        appendAnsiAsWide(chunk.begin(), std::string_view(buffer, got));
        if (chunk.matches()) return true;
    }
    return false;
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

bool readUtf8(FileReader& file, std::u16string_view term, uint64_t generation) {
    char* buffer = readerBuffer(ReaderBuffer::Utf8);
    ChunkText chunk(term);
    size_t pending = 0;  // bytes just before buffer
    bool first = true;
    uint64_t offset = 0;
    size_t got = 0;
    while (readChunk(file, buffer, offset, got, generation)) {
        const char* data = buffer - pending;
        const size_t n = pending + got;
        const size_t tail = incompleteTail(reinterpret_cast<const unsigned char*>(data), n);
        std::u16string& text = chunk.begin();
        const size_t start = text.size();
        appendWide(text, std::string_view(data, n - tail));
        if (first) dropLeadingByteOrderMark(text, start);
        first = false;
        // The tail moves in front of the next chunk; at most 3 bytes.
        for (size_t i = 0; i < tail; ++i) buffer[static_cast<ptrdiff_t>(i) - static_cast<ptrdiff_t>(tail)] = data[n - tail + i];
        pending = tail;
        if (chunk.matches()) return true;
    }
    if (pending == 0 || superseded(generation)) return false;
    std::u16string& text = chunk.begin();
    const size_t start = text.size();
    appendWide(text, std::string_view(buffer - pending, pending));
    if (first) dropLeadingByteOrderMark(text, start);
    return chunk.matches();
}

bool readUtf16(FileReader& file, std::u16string_view term, uint64_t generation, bool bigEndian) {
    char* buffer = readerBuffer(ReaderBuffer::Utf16);
    ChunkText chunk(term);
    bool hasLeftover = false;
    char leftover = 0;
    bool first = true;
    uint64_t offset = 0;
    size_t got = 0;
    while (readChunk(file, buffer, offset, got, generation)) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(buffer);
        std::u16string& text = chunk.begin();
        const size_t start = text.size();
        size_t i = 0;
        auto unitOf = [bigEndian](unsigned char firstByte, unsigned char secondByte) {
            return static_cast<char16_t>(bigEndian ? (firstByte << 8) | secondByte : (secondByte << 8) | firstByte);
        };
        if (hasLeftover) {
            text.push_back(unitOf(static_cast<unsigned char>(leftover), bytes[0]));
            i = 1;
        }
        const size_t pairs = (got - i) / 2;
        text.resize(start + (hasLeftover ? 1 : 0) + pairs);
        char16_t* to = text.data() + start + (hasLeftover ? 1 : 0);
        for (size_t p = 0; p < pairs; ++p, i += 2) to[p] = unitOf(bytes[i], bytes[i + 1]);
        hasLeftover = i < got;
        if (hasLeftover) leftover = static_cast<char>(bytes[i]);
        if (first) dropLeadingByteOrderMark(text, start);
        first = false;
        if (chunk.matches()) return true;
    }
    return false;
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

bool readUtf8ThenAnsi(FileReader& file, std::u16string_view term, uint64_t generation) {
    return readUtf8(file, term, generation) || readAnsi(file, term, generation);
}

bool readDetected(FileReader& file, std::u16string_view term, uint64_t generation) {
    std::array<unsigned char, contentSniffBytes> sniff;
    size_t n = 0;
    if (!file.readAt(0, sniff.data(), sniff.size(), n) || superseded(generation)) return false;
    switch (detect(sniff.data(), n)) {
        case Detected::Utf16Le: return readUtf16(file, term, generation, false);
        case Detected::Utf16Be: return readUtf16(file, term, generation, true);
        case Detected::NotText: return false;
        case Detected::Utf8ThenAnsi: break;
    }
    return readUtf8ThenAnsi(file, term, generation);
}

}  // namespace

bool contentMatches(std::u16string_view path, std::u16string_view term, ContentEncoding encoding,
                    uint64_t generation) {
    if (term.empty()) return true;
    if (superseded(generation)) return false;
    FileReader file;
    if (!file.open(path, ReadPattern::sequential)) return false;
    switch (encoding) {
        case ContentEncoding::Auto: return readDetected(file, term, generation);
        case ContentEncoding::Ansi: return readAnsi(file, term, generation);
        case ContentEncoding::Utf8: return readUtf8(file, term, generation);
        case ContentEncoding::Utf16Le: return readUtf16(file, term, generation, false);
        case ContentEncoding::Utf16Be: return readUtf16(file, term, generation, true);
    }
    return false;
}
