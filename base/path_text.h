// Pure text helpers on Windows-form paths.
#pragma once

#include <string>
#include <string_view>

// Text after the last backslash or slash; empty when the path ends with one.
std::u16string_view fileNameOf(std::u16string_view path);

// Lower-cased (A to Z only) text after the last dot of a name; empty when the
// name has no dot, or the dot is its first or last character.
std::u16string extensionOf(std::u16string_view name);

// Whether an engine path can carry name one to one: no separator (a
// backslash, which NTFS's POSIX namespace allows, or a slash), no NUL unit
// and no lone surrogate (no UTF-8 form, so JSON would show U+FFFD). The walk,
// the MFT reader and the journal all leave other names out, with everything
// below them, so no path the engine shows stands for two items.
bool isHoldableName(std::u16string_view name);
