#include "engine/search/regex.h"

#include <regex>
#include <string>

struct CompiledRegex {
    std::wregex expression;
};

void CompiledRegexDeleter::operator()(CompiledRegex* expression) const { delete expression; }

namespace {

// One code unit per wchar_t, so positions agree where wchar_t is 32 bits wide.
const std::wstring& widen(std::u16string_view text) {
    thread_local std::wstring buffer;
    buffer.assign(text.begin(), text.end());
    return buffer;
}

}  // namespace

CompiledRegexPtr compileRegex(std::u16string_view pattern) {
    try {
        const std::wstring& wide = widen(pattern);
        return CompiledRegexPtr(new CompiledRegex{std::wregex(
            wide, std::regex_constants::ECMAScript | std::regex_constants::icase | std::regex_constants::optimize)});
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool regexSearch(std::u16string_view text, const CompiledRegex& expression) {
    try {
        const std::wstring& wide = widen(text);
        return std::regex_search(wide, expression.expression);
    } catch (const std::exception&) {
        return false;  // complexity or stack limits: no match for this record
    }
}
