// Reader of a small subset of SVG: the root's size (viewBox or width and
// height), path, rect, circle, line and polyline elements, their fill,
// stroke and stroke-width from attributes, a style attribute, or one class
// of an embedded style sheet. Nothing is inherited from groups.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "icons/vector_icon.h"

// Resets icon, then fills it from the file; false when the file is not an
// accepted drawing, and the caller discards the icon.
bool loadSvgIcon(std::u16string_view path, VectorIcon& icon);

// The same on text already read.
bool readSvgIcon(std::u16string_view text, VectorIcon& icon);

// The style one class gets from the style sheet: the last value of each
// property over all rules naming the class.
struct ClassStyle {
    std::optional<std::u16string> fillText;
    std::optional<std::u16string> strokeText;
    std::optional<std::u16string> strokeWidthText;
};

// The value of "name:" in a declaration text, up to the next semicolon,
// without surrounding white space.
std::optional<std::u16string_view> cssDeclaration(std::u16string_view text, std::u16string_view name);

// text without leading and trailing blanks, tabs, carriage returns and line feeds.
std::u16string_view trimBlanks(std::u16string_view text);
