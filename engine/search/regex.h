// The compiled regular expression of a search, behind one small interface so
// that nothing else knows which engine runs: ECMAScript syntax, case-insensitive,
// compiled once per search and only read while records are matched.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

struct CompiledRegex;

struct CompiledRegexDeleter {
    void operator()(CompiledRegex* expression) const;
};
using CompiledRegexPtr = std::unique_ptr<CompiledRegex, CompiledRegexDeleter>;

// Null when the pattern does not compile; then *tooLarge (when given) tells
// a valid pattern past the compiler's size or nesting limits from an invalid one.
CompiledRegexPtr compileRegex(std::u16string_view pattern, bool* tooLarge = nullptr);

// Every match runs under fixed limits (regexMatchLimit, and depth and heap
// limits where the interpreter runs), sized by bench/regex_limits.cpp so that
// a pattern that backtracks on every record gives up within about 2 s over a
// million records instead of holding the search for minutes.
//
// Whether the expression matches anywhere in text. A match that the engine
// gives up on counts as no match. Safe on several threads at once.
bool regexSearch(std::u16string_view text, const CompiledRegex& expression);

// The limits of one match call. JIT code counts coarse steps; the
// interpreter, which runs only where JIT cannot, counts finer ones and is
// also bounded in depth and heap (it is several times slower per record).
constexpr uint32_t regexMatchLimit = 200;
constexpr uint32_t regexInterpreterMatchLimit = 2000;
constexpr uint32_t regexDepthLimit = 250;
constexpr uint32_t regexHeapLimitKiB = 1024;

// Replaces regexMatchLimit for benchmarks comparing limits; 0 restores it.
void setRegexMatchLimitForTesting(uint32_t limit);

// GaveUp: the matcher reached its limits before it could tell; the search
// must not pass that record off as a non-match.
enum class RegexPlace { None, Name, Path, GaveUp };

// Where a record matches: in its name (the text of path from nameStart on,
// after a separator or the whole path), else in its whole path, else not at
// all. The same answer as regexSearch on the name and then on the path, for
// less work on the records that match neither.
RegexPlace regexPlace(std::u16string_view path, size_t nameStart, const CompiledRegex& expression);

// False when regexPlace is certain to answer None for a path of pathSize
// units starting with pathFirst whose name is name: what it can tell from
// the texts' first units and lengths alone, so a scan can skip the record
// without building its path.
bool regexMayPlace(char16_t pathFirst, size_t pathSize, std::u16string_view name, const CompiledRegex& expression);
