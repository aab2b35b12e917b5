// Text operations that both icon readers share. Neither reader parses XML:
// each finds element starts and attributes by plain text search.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "icons/vector_icon.h"

// The file's UTF-8 text as UTF-16 (a leading byte order mark dropped; an
// ill-formed sequence becomes U+FFFD); empty when it cannot be read or holds
// nothing. path is a Windows-form path.
std::u16string readUtf8TextFile(std::u16string_view path);

// The value of name="..." at or after from. Deliberately not limited to one
// element: an attribute an element lacks is taken from the first later
// element that has it, and a name is also found at the end of a longer one
// (x inside rx). The XAML reader relies on this reach for a path's figures,
// which stand in a child element.
std::optional<std::u16string_view> findAttribute(std::u16string_view text, std::u16string_view name, size_t from);

// White space as the classic locale knows it.
bool isBlankUnit(char16_t unit);

// Reads one number at position, as wcstof does in the classic locale:
// leading white space skipped, the longest valid prefix taken. On success
// position moves past the number; on failure nothing changes.
bool readNumber(std::u16string_view text, size_t& position, float& value);

// The number at the start of text (12px reads as 12), or fallback when none
// can be read.
float parseNumber(std::u16string_view text, float fallback);

// #RGB, #ARGB, #RRGGBB or #AARRGGBB (alpha read and dropped); anything else,
// colour names included, gives fallback.
IconColor parseColor(std::u16string_view text, IconColor fallback);

// The value of a numeric attribute (findAttribute, then parseNumber), 0 when
// absent or unreadable.
float numberAttribute(std::u16string_view text, std::u16string_view name, size_t from);

// An element's opening text, its trailing blank included ("<path "), and the
// shape it stands for.
struct ElementPrefix {
    std::u16string_view text;
    ShapeKind kind;
};

// Calls visit(position, kind) for every "<" of the text, in order, that
// starts one of prefixes (the first that matches decides); other element
// starts, closing tags and comments are skipped.
template <typename Visit>
void forEachShapeElement(std::u16string_view text, std::span<const ElementPrefix> prefixes, Visit visit) {
    for (size_t start = text.find(u'<'); start != std::u16string_view::npos; start = text.find(u'<', start + 1)) {
        const std::u16string_view rest = text.substr(start);
        for (const ElementPrefix& prefix : prefixes) {
            if (rest.starts_with(prefix.text)) {
                visit(start, prefix.kind);
                break;
            }
        }
    }
}
