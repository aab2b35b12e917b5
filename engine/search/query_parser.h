// The query language: one line of text becomes a SearchQuery of prefixed
// terms (name:, path:, content: in five encodings, regex:/re:, fuzzy:, ext:)
// and free text, which becomes the name term or, when it looks like a path or
// a name term exists, the path term. The parser never fails; whatever cannot
// be read as a term is plain text.
#pragma once

#include <string_view>

#include "engine/search/search_query.h"

SearchQuery parseQuery(std::u16string_view query);

// ";"-separated extensions, trimmed, lower-cased, leading dots removed;
// empty pieces are skipped. Adds to set.
void parseExtensionList(std::u16string_view text, ExtensionSet& set);

// "folder", "folders", "dir", "directory": in an extension list they let
// folders pass the extension filter.
bool containsFolderKeyword(const ExtensionSet& set);
