// Content search: whether a file's text contains a term, ignoring ASCII case.
// The file is read once, in 256 KiB chunks; every decoder that may find the
// term (Auto: UTF-8 and ANSI, or UTF-16 detected from the first 4 KiB) looks
// at each chunk as it arrives, with its own carry across chunk boundaries, so
// the whole file is never held and never read twice.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/work_ticket.h"
#include "engine/search/content_needle.h"
#include "engine/search/search_query.h"

constexpr size_t contentChunkBytes = 262144;
constexpr size_t contentSniffBytes = 4096;
// Auto reads a file's text up to its first 4 KiB block (at a multiple of
// 4 KiB) that holds nothing but NUL bytes, as the sniff rejects a start of
// many NULs: no text looks so, and a sparse file's holes (or a disk image)
// would otherwise be read to the end.
constexpr size_t contentNulBlockBytes = 4096;

// How long the content reads of one search may take. A search that reaches
// it answers no rows (the files not read might be results) and says so,
// rather than keep the user waiting for minutes.
constexpr std::chrono::milliseconds contentSearchBudget{10000};

// The end of one search's budget, shared by its reader threads; checked
// before each file and each chunk.
class ContentDeadline {
public:
    ContentDeadline();
    // True from the first check at or past the deadline on.
    bool reached();
    bool passed() const { return passed_.load(std::memory_order_relaxed); }

private:
    std::chrono::steady_clock::time_point at_;
    std::atomic<bool> passed_{false};
};

// Replaces contentSearchBudget for tests; a negative value restores it.
void setContentSearchBudgetForTesting(std::chrono::milliseconds budget);

// A term made ready once for the files of a search: the byte forms the
// decoders look for.
struct ContentTerm {
    std::u16string term;  // asciiLower'd
    ContentEncoding encoding = ContentEncoding::Auto;
    bool utf8Bytes = false;  // utf8 finds what decoding would (else decode)
    ByteNeedle utf8;
    bool ansiBytes = false;  // one byte per character in the ANSI code page
    ByteNeedle ansi;
    bool ansiAsUtf8 = false;  // the ANSI needle finds nothing the UTF-8 one misses
    UnitNeedle utf16le;
    UnitNeedle utf16be;
    size_t carryBytes = 0;  // bytes kept before each chunk for matches across its start
};

ContentTerm prepareContentTerm(std::u16string_view term, ContentEncoding encoding);

// term is already asciiLower'd. False when the file lacks the term, cannot be
// opened or read, looks like a non-text file (Auto), or when the ticket is
// superseded (the caller then ends its search), or when stop is set or the
// deadline reached (checked where the ticket is).
bool contentMatches(std::u16string_view path, const ContentTerm& term, const WorkTicket& ticket,
                    const std::atomic<bool>* stop = nullptr, ContentDeadline* deadline = nullptr);
// The same under the search's generation number (0: never superseded).
bool contentMatches(std::u16string_view path, const ContentTerm& term, uint64_t generation,
                    const std::atomic<bool>* stop = nullptr, ContentDeadline* deadline = nullptr);
bool contentMatches(std::u16string_view path, std::u16string_view term, ContentEncoding encoding,
                    const WorkTicket& ticket);
