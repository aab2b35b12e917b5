// Help for a typo: a plain query that answered nothing is tried once more as
// a fuzzy term, and its answer is shown marked as a guess.
#pragma once

#include <string>
#include <string_view>

// "fuzzy:<word>" for a plain query: one word of at least three characters
// with no term prefix, wildcard or quote. Empty for any other query.
std::u16string typoRetryQuery(std::u16string_view query);
