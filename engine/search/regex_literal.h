// A text every match of a regular expression must contain, for skipping the
// records that cannot match before the matcher runs.
#pragma once

#include <string>
#include <string_view>

// The longest run of plain units that every match of pattern (as compiled by
// compileRegex: caseless, UTF) must contain, upper-cased; empty when none is
// certain. Only ASCII letters, digits and punctuation other than the
// backslash are kept, and not k or s, which also match the Kelvin sign and
// the long s; so a path holds the text, ignoring ASCII case, in its folder or
// in its name whenever the expression matches it. Whatever the reader does
// not fully understand (alternation, options, escapes with arguments) gives
// empty.
std::u16string requiredRegexText(std::u16string_view pattern);
