// Content search: whether a file's text contains a term, ignoring ASCII case.
// The file is read in 256 KiB chunks and decoded with the chosen encoding (or
// one detected from its first 4 KiB for Auto); only the last len(term) - 1
// units are carried from chunk to chunk, so the whole file is never held.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/search/search_query.h"

constexpr size_t contentChunkBytes = 262144;
constexpr size_t contentSniffBytes = 4096;

// term is already asciiLower'd. False when the file lacks the term, cannot be
// opened or read, looks like a non-text file (Auto), or when generation is
// not 0 and searchGeneration has moved on (the caller then ends its search).
bool contentMatches(std::u16string_view path, std::u16string_view term, ContentEncoding encoding,
                    uint64_t generation);
