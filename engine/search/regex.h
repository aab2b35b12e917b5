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
