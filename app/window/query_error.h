// A query's own error. The engine reports a search that failed (a regular
// expression that does not compile or is too complex to run) through its last
// error, the text it also keeps for index errors, and keeps it after later
// searches. The popup shows such an error with that query's answer only,
// worded as a query error, and never as an index error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct QueryErrors {
    std::u16string shown;  // the error of the answer on screen; empty when it has none
    std::u16string last;   // the latest text a search was found to fail with
};

// The error a search's answer carries, from the engine's last error just
// before and just after the call: a failed search answers no rows and leaves
// its text. That text counts when it changed during the call, or when it is
// the one the answer on screen failed with (the same failure again; an engine
// that clears a search's own error on success would have emptied it).
std::u16string queryErrorOf(size_t rowCount, std::u16string_view before, std::u16string_view after,
                            std::u16string_view shownError);

// An answer has arrived (or the rows were cleared: no error): its error is
// shown until the next one.
void takeAnswerError(QueryErrors& errors, std::u16string_view answerError);

// The engine's error as an index error: nothing when it is the text a search
// failed with, which that query's answer shows instead, or the note of how
// many names an index left out.
std::u16string_view indexErrorOf(std::u16string_view engineError, const QueryErrors& errors);
