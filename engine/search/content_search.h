// Content search: whether a file's text contains a term, ignoring ASCII case.
// The file is read once, in 256 KiB chunks; every decoder that may find the
// term (Auto: UTF-8 and ANSI, or UTF-16 detected from the first 4 KiB) looks
// at each chunk as it arrives, with its own carry across chunk boundaries, so
// the whole file is never held and never read twice.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/work_ticket.h"
#include "engine/search/content_needle.h"
#include "engine/search/search_query.h"

constexpr size_t contentChunkBytes = 262144;
constexpr size_t contentSniffBytes = 4096;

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
// superseded (the caller then ends its search), or when stop is set (checked
// where the ticket is).
bool contentMatches(std::u16string_view path, const ContentTerm& term, const WorkTicket& ticket,
                    const std::atomic<bool>* stop = nullptr);
// The same under the search's generation number (0: never superseded).
bool contentMatches(std::u16string_view path, const ContentTerm& term, uint64_t generation,
                    const std::atomic<bool>* stop = nullptr);
bool contentMatches(std::u16string_view path, std::u16string_view term, ContentEncoding encoding,
                    const WorkTicket& ticket);
