// Text in the system's ANSI code page (Windows: CP_ACP; POSIX: Windows-1252,
// the code page of Western-European Windows installations).
#pragma once

#include <string>
#include <string_view>

// Appends the UTF-16 form of bytes to out. Never fails: bytes without a
// mapping become some code unit, as the system's own conversion does.
void appendAnsiAsWide(std::u16string& out, std::string_view bytes);
