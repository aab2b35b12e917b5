#include "engine/search/regex.h"

#include <string>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

// PCRE2's 16-bit library reads our UTF-16 texts directly and, JIT-compiled,
// is fast enough to test every record while the user types.
struct CompiledRegex {
    pcre2_code* code = nullptr;
    bool jitted = false;
};

void CompiledRegexDeleter::operator()(CompiledRegex* expression) const {
    if (expression == nullptr) return;
    pcre2_code_free(expression->code);
    delete expression;
}

namespace {

struct CompileContext {
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    ~CompileContext() { pcre2_compile_context_free(context); }
};

// One match-data block per thread, reused for every record; one pair is
// enough, only whether there is a match counts.
pcre2_match_data* threadMatchData() {
    struct Holder {
        pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
        ~Holder() { pcre2_match_data_free(data); }
    };
    thread_local Holder holder;
    return holder.data;
}

// Branch-free, so the compiler vectorises it: almost no name holds a
// surrogate, and this runs on every name and path of a regex search.
bool hasSurrogate(std::u16string_view text) {
    unsigned found = 0;
    for (const char16_t unit : text) found |= (unit & 0xF800u) == 0xD800u;
    return found != 0;
}

bool isWellFormed(std::u16string_view text) {
    if (!hasSurrogate(text)) return true;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit < 0xD800 || unit > 0xDFFF) continue;
        if (unit > 0xDBFF || i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
        ++i;
    }
    return true;
}

// Names from the file system may hold lone surrogates, which PCRE2 must never
// see with its UTF check off: they become U+FFFD, one unit for one unit.
std::u16string_view wellFormed(std::u16string_view text) {
    if (isWellFormed(text)) return text;
    thread_local std::u16string repaired;
    repaired.assign(text);
    for (size_t i = 0; i < repaired.size(); ++i) {
        const char16_t unit = repaired[i];
        if (unit < 0xD800 || unit > 0xDFFF) continue;
        if (unit <= 0xDBFF && i + 1 < repaired.size() && repaired[i + 1] >= 0xDC00 && repaired[i + 1] <= 0xDFFF) {
            ++i;
        } else {
            repaired[i] = 0xFFFD;
        }
    }
    return repaired;
}

}  // namespace

CompiledRegexPtr compileRegex(std::u16string_view pattern) {
    // ECMAScript behaviour where PCRE2 differs by default: \u0041 escapes,
    // [] as an empty class, unset back references matching the empty text.
    constexpr uint32_t options = PCRE2_CASELESS | PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS |
                                 PCRE2_MATCH_UNSET_BACKREF;
    CompileContext context;
    if (context.context == nullptr) return nullptr;
    pcre2_set_compile_extra_options(context.context, PCRE2_EXTRA_ALT_BSUX);
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                                     &errorCode, &errorOffset, context.context);
    if (code == nullptr) return nullptr;
    CompiledRegexPtr expression(new CompiledRegex{code, false});
    // Without JIT (unsupported target, no executable memory) the interpreter runs.
    expression->jitted = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
    return expression;
}

bool regexSearch(std::u16string_view text, const CompiledRegex& expression) {
    pcre2_match_data* matchData = threadMatchData();
    if (matchData == nullptr) return false;
    const std::u16string_view subject = wellFormed(text);
    const auto* units = reinterpret_cast<PCRE2_SPTR>(subject.data());
    // Errors (match or depth limits, JIT stack) count as no match.
    const int result = expression.jitted
                           ? pcre2_jit_match(expression.code, units, subject.size(), 0, 0, matchData, nullptr)
                           : pcre2_match(expression.code, units, subject.size(), 0, PCRE2_NO_UTF_CHECK, matchData,
                                         nullptr);
    return result >= 0;
}
