#include "app/window/query_error.h"

std::u16string queryErrorOf(size_t rowCount, std::u16string_view before, std::u16string_view after,
                            std::u16string_view shownError) {
    if (rowCount != 0 || after.empty()) return {};
    if (after != before || after == shownError) return std::u16string(after);
    return {};
}

void takeAnswerError(QueryErrors& errors, std::u16string_view answerError) {
    errors.shown.assign(answerError);
    if (!answerError.empty()) errors.last.assign(answerError);
}

std::u16string_view indexErrorOf(std::u16string_view engineError, const QueryErrors& errors) {
    if (!errors.last.empty() && engineError == errors.last) return {};
    // How many names a finished walk left out is a note, not a failure.
    if (engineError.starts_with(u"Left out ")) return {};
    return engineError;
}
