// The compiled regular expression of a search, behind one small interface so
// that nothing else knows which engine runs: ECMAScript syntax, case-insensitive,
// compiled once per search and only read while records are matched.
#pragma once

#include <memory>
#include <string_view>

struct CompiledRegex;

struct CompiledRegexDeleter {
    void operator()(CompiledRegex* expression) const;
};
using CompiledRegexPtr = std::unique_ptr<CompiledRegex, CompiledRegexDeleter>;

// Null when the pattern does not compile.
CompiledRegexPtr compileRegex(std::u16string_view pattern);

// Whether the expression matches anywhere in text. A match that the engine
// gives up on counts as no match. Safe on several threads at once.
bool regexSearch(std::u16string_view text, const CompiledRegex& expression);

enum class RegexPlace { None, Name, Path };

// Where a record matches: in its name (the text of path from nameStart on,
// after a separator or the whole path), else in its whole path, else not at
// all. The same answer as regexSearch on the name and then on the path, for
// less work on the records that match neither.
RegexPlace regexPlace(std::u16string_view path, size_t nameStart, const CompiledRegex& expression);
