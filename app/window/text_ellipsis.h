// Long texts cut to a width: a name loses its end, a path its middle, so that
// the drive and the last folders (the part that tells paths apart) stay.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// The width of a text in pixels, as the font that draws it measures it.
using TextWidth = std::function<int(std::u16string_view text)>;

inline constexpr char16_t ellipsis = u'\u2026';

// text whole when it fits in width, else its longest start followed by "…"
// that fits ("…" alone when none does). A surrogate pair is never split.
std::u16string endEllipsis(std::u16string_view text, int width, const TextWidth& measure);

// path whole when it fits; else its first part (the drive, or \\server\share)
// then "\…\" then as many of its last parts as fit; when not even the last
// part fits beside the drive, that is cut at its end.
std::u16string pathEllipsis(std::u16string_view path, int width, const TextWidth& measure);
