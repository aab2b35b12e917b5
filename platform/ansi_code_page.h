// Text in the system's ANSI code page (Windows: CP_ACP; POSIX: Windows-1252,
// the code page of Western-European Windows installations).
#pragma once

#include <array>
#include <string>
#include <string_view>

// Appends the UTF-16 form of bytes to out. Never fails: bytes without a
// mapping become some code unit, as the system's own conversion does.
void appendAnsiAsWide(std::u16string& out, std::string_view bytes);

// The character of every single byte, when the code page has one byte per
// character; false for a double-byte code page, whose bytes mean something
// only beside their neighbours.
bool ansiByteTable(std::array<char16_t, 256>& table);
