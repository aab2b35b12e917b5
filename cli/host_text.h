// Texts of the command-line host: sizes and dates shown to the user, and the
// sizes and dates the user types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Powers of two with one decimal ("1.5 KB"); below 1024 the byte count ("1023 B").
std::string formatSize(uint64_t bytes);

// Local time as "YYYY-MM-DD HH:MM"; "-" for 0 (unknown).
std::string formatDate(int64_t unixSeconds);

// The text with its control characters written out as ls -b does (\t, \n,
// \x1b, and \u0085 for the C1 range), and the bidirectional controls and
// line and paragraph separators as \u202e, \u2028, so that a file name shown
// on a terminal can neither drive the terminal, nor split its row, nor show
// its letters in another order.
std::string escapeControls(std::string_view text);

// A JSON text with DEL and the characters above written as \uXXXX escapes
// (the engine escapes C0 itself): the same JSON value, safe on a terminal.
std::string terminalSafeJson(std::string_view json);

// "1234", "10K", "10M", "2G", "1.5T", with an optional "B" or "iB"; units
// are powers of two and case does not matter. Nothing for anything else.
std::optional<uint64_t> parseSize(std::string_view text);

// ISO 8601 "YYYY-MM-DD", optionally "THH:MM[:SS]" (or a blank for T) and a
// "Z" or "+HH:MM"/"-HH:MM" offset; without an offset the time is local.
std::optional<int64_t> parseDate(std::string_view text);
