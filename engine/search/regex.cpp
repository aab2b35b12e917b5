#include "engine/search/regex.h"

#include <atomic>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include "base/ascii.h"
#include "base/white_space.h"
#include "platform/thread_exit.h"

// PCRE2's 16-bit library reads our UTF-16 texts directly and, JIT-compiled,
// is fast enough to test every record while the user types. What PCRE2 knows
// about the start and length of any match is kept beside the code: most
// records are rejected on it without a call into the matcher.
struct CompiledRegex {
    pcre2_code* code = nullptr;
    bool jitted = false;
    bool anchored = false;
    uint32_t minLength = 0;
    int32_t firstUnit = -1;  // ASCII, lower-cased; anchored patterns only
    const uint8_t* startBits = nullptr;  // anchored patterns only
    bool nameMatchMeansPathMatch = false;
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

std::atomic<uint32_t>& matchLimitOverride() {
    static std::atomic<uint32_t> limit{0};
    return limit;
}

// One match-data block and the limits per thread, reused for every record;
// one pair is enough, only whether there is a match counts.
struct MatchBlocks {
    pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
    pcre2_match_context* jitLimits = pcre2_match_context_create(nullptr);
    pcre2_match_context* interpreterLimits = pcre2_match_context_create(nullptr);
    uint32_t jitLimit = 0;
    MatchBlocks() {
        if (interpreterLimits == nullptr) return;
        pcre2_set_match_limit(interpreterLimits, regexInterpreterMatchLimit);
        pcre2_set_depth_limit(interpreterLimits, regexDepthLimit);
        pcre2_set_heap_limit(interpreterLimits, regexHeapLimitKiB);
    }
    ~MatchBlocks() {
        pcre2_match_data_free(data);
        pcre2_match_context_free(jitLimits);
        pcre2_match_context_free(interpreterLimits);
    }
};

MatchBlocks* threadMatchBlocks() {
    MatchBlocks& blocks = perThread<MatchBlocks>();
    if (blocks.data == nullptr || blocks.jitLimits == nullptr || blocks.interpreterLimits == nullptr) return nullptr;
    const uint32_t wanted = matchLimitOverride().load(std::memory_order_relaxed);
    const uint32_t jitLimit = wanted != 0 ? wanted : regexMatchLimit;
    if (blocks.jitLimit != jitLimit) {
        blocks.jitLimit = jitLimit;
        pcre2_set_match_limit(blocks.jitLimits, jitLimit);
    }
    return &blocks;
}

// Runs on every path of a regex search, and almost none holds a surrogate.
bool hasSurrogate(std::u16string_view text) {
    const char16_t* units = text.data();
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i mask = _mm_set1_epi16(static_cast<short>(0xF800));
    const __m128i surrogate = _mm_set1_epi16(static_cast<short>(0xD800));
    __m128i found = _mm_setzero_si128();
    for (; i + 8 <= text.size(); i += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        found = _mm_or_si128(found, _mm_cmpeq_epi16(_mm_and_si128(block, mask), surrogate));
    }
    if (_mm_movemask_epi8(found) != 0) return true;
#endif
    for (; i < text.size(); ++i) {
        if ((units[i] & 0xF800u) == 0xD800u) return true;
    }
    return false;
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

struct RepairedText {
    std::u16string text;
};

// Names from the file system may hold lone surrogates, which PCRE2 must never
// see with its UTF check off: they become U+FFFD, one unit for one unit.
std::u16string_view wellFormed(std::u16string_view text) {
    if (isWellFormed(text)) return text;
    std::u16string& repaired = perThread<RepairedText>().text;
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

// A match inside the name is also a match inside the path unless the pattern
// looks left of where its match starts further than one unit: the unit before
// a name is a separator, which \b and \B read as they read the start of the
// text. So ^ (outside a class), \A, \G, lookbehind and verbs rule it out;
// anything this scan does not understand does too.
bool nameMatchMeansPathMatch(std::u16string_view pattern) {
    bool afterClassOpen = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char16_t unit = pattern[i];
        const bool negatesClass = afterClassOpen;
        afterClassOpen = unit == u'[';
        if (unit == u'\\') {
            if (i + 1 == pattern.size()) return false;
            const char16_t escaped = pattern[++i];
            if (escaped == u'A' || escaped == u'G' || escaped == u'Q') return false;
        } else if (unit == u'^') {
            if (!negatesClass) return false;
        } else if (unit == u'(' && i + 1 < pattern.size() && pattern[i + 1] == u'*') {
            return false;
        } else if (unit == u'(' && pattern.substr(i).starts_with(u"(?<") && i + 3 < pattern.size() &&
                   (pattern[i + 3] == u'=' || pattern[i + 3] == u'!')) {
            return false;
        }
    }
    return true;
}

void readPatternFacts(CompiledRegex& expression, std::u16string_view pattern) {
    uint32_t options = 0;
    uint32_t firstType = 0;
    uint32_t firstUnit = 0;
    pcre2_pattern_info(expression.code, PCRE2_INFO_ALLOPTIONS, &options);
    pcre2_pattern_info(expression.code, PCRE2_INFO_MINLENGTH, &expression.minLength);
    expression.anchored = (options & PCRE2_ANCHORED) != 0;
    if (expression.anchored) {
        pcre2_pattern_info(expression.code, PCRE2_INFO_FIRSTCODETYPE, &firstType);
        pcre2_pattern_info(expression.code, PCRE2_INFO_FIRSTCODEUNIT, &firstUnit);
        // Only an ASCII first unit: others have case partners of any value.
        if (firstType == 1 && firstUnit < 0x80) expression.firstUnit = asciiLower(static_cast<char16_t>(firstUnit));
        pcre2_pattern_info(expression.code, PCRE2_INFO_FIRSTBITMAP, &expression.startBits);
    }
    expression.nameMatchMeansPathMatch = !expression.anchored && nameMatchMeansPathMatch(pattern);
}

// Whether a match may start at the start of text, by what PCRE2 found when
// it compiled the pattern; used only where it is certain.
bool mayStartWith(char16_t first, size_t size, const CompiledRegex& expression) {
    // The minimum is in characters; a text has at least as many units.
    if (size < expression.minLength) return false;
    if (!expression.anchored || size == 0) return true;
    // Case partners of ASCII letters outside ASCII (the Kelvin sign, long s)
    // are never rejected.
    if (expression.firstUnit >= 0 && first < 0x80 && asciiLower(first) != expression.firstUnit) return false;
    if (expression.startBits != nullptr) {
        const unsigned bit = first > 255 ? 255 : first;
        if ((expression.startBits[bit / 8] & (1u << (bit % 8))) == 0) return false;
    }
    return true;
}

bool mayMatch(std::u16string_view text, const CompiledRegex& expression) {
    return mayStartWith(text.empty() ? u'\0' : text[0], text.size(), expression);
}

enum class Outcome { Match, NoMatch, GaveUp };

// The subject must be well formed. Any error (match, depth or heap limit,
// JIT stack) means the matcher gave up.
Outcome matchOutcome(std::u16string_view subject, const CompiledRegex& expression, MatchBlocks& blocks) {
    const auto* units = reinterpret_cast<PCRE2_SPTR>(subject.data());
    const int result =
        expression.jitted
            ? pcre2_jit_match(expression.code, units, subject.size(), 0, 0, blocks.data, blocks.jitLimits)
            : pcre2_match(expression.code, units, subject.size(), 0, PCRE2_NO_UTF_CHECK, blocks.data,
                          blocks.interpreterLimits);
    if (result >= 0) return Outcome::Match;
    return result == PCRE2_ERROR_NOMATCH ? Outcome::NoMatch : Outcome::GaveUp;
}

}  // namespace

CompiledRegexPtr compileRegex(std::u16string_view pattern, bool* tooLarge) {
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
    if (code == nullptr) {
        if (tooLarge != nullptr) {
            *tooLarge = errorCode == PCRE2_ERROR_PATTERN_TOO_LARGE || errorCode == PCRE2_ERROR_PARENTHESES_NEST_TOO_DEEP ||
                        errorCode == PCRE2_ERROR_HEAP_FAILED || errorCode == PCRE2_ERROR_PATTERN_TOO_COMPLICATED ||
                        errorCode == PCRE2_ERROR_PATTERN_STRING_TOO_LONG || errorCode == PCRE2_ERROR_TOO_MANY_CAPTURES;
        }
        return nullptr;
    }
    CompiledRegexPtr expression(new CompiledRegex{code, false});
    // Without JIT (unsupported target, no executable memory) the interpreter runs.
    expression->jitted = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
    readPatternFacts(*expression, pattern);
    return expression;
}

bool regexSearch(std::u16string_view text, const CompiledRegex& expression) {
    MatchBlocks* blocks = threadMatchBlocks();
    if (blocks == nullptr) return false;
    return matchOutcome(wellFormed(text), expression, *blocks) == Outcome::Match;
}

void setRegexMatchLimitForTesting(uint32_t limit) { matchLimitOverride().store(limit); }

bool regexMayPlace(char16_t pathFirst, size_t pathSize, std::u16string_view name, const CompiledRegex& expression) {
    return mayStartWith(pathFirst, pathSize, expression) || mayMatch(name, expression);
}

RegexPlace regexPlace(std::u16string_view path, size_t nameStart, const CompiledRegex& expression) {
    // Repair changes surrogate units only, which the start checks read as
    // they read U+FFFD: they can run on the texts as stored, and most records
    // end here without the whole path being read.
    const bool pathMay = mayMatch(path, expression);
    const bool nameMay = mayMatch(path.substr(nameStart), expression);
    if (!pathMay && !nameMay) return RegexPlace::None;
    MatchBlocks* blocks = threadMatchBlocks();
    if (blocks == nullptr) return RegexPlace::GaveUp;
    // The unit before a name is a separator, so the repaired name is the
    // repaired path's tail.
    const std::u16string_view subject = wellFormed(path);
    const std::u16string_view name = subject.substr(nameStart);
    const auto outcome = [&](std::u16string_view text, bool may) {
        return may ? matchOutcome(text, expression, *blocks) : Outcome::NoMatch;
    };
    // A give-up decides the answer only where the other text cannot.
    if (expression.nameMatchMeansPathMatch) {
        // Most records match neither: one look at the path settles them.
        const Outcome inPath = outcome(subject, pathMay);
        if (inPath == Outcome::NoMatch) return RegexPlace::None;
        const Outcome inName = outcome(name, nameMay);
        if (inName == Outcome::Match) return RegexPlace::Name;
        if (inName == Outcome::GaveUp || inPath == Outcome::GaveUp) return RegexPlace::GaveUp;
        return RegexPlace::Path;
    }
    const Outcome inName = outcome(name, nameMay);
    if (inName == Outcome::Match) return RegexPlace::Name;
    if (inName == Outcome::GaveUp) return RegexPlace::GaveUp;
    switch (outcome(subject, pathMay)) {
        case Outcome::Match: return RegexPlace::Path;
        case Outcome::NoMatch: return RegexPlace::None;
        case Outcome::GaveUp: return RegexPlace::GaveUp;
    }
    return RegexPlace::GaveUp;
}
