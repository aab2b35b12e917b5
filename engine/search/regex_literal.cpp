#include "engine/search/regex_literal.h"

#include <optional>

#include "base/ascii.h"

namespace {

bool isAsciiAlnum(char16_t unit) {
    return (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
}

// A unit that stands for itself in a required text.
bool keepable(char16_t unit) {
    if (unit < 0x21 || unit > 0x7E || unit == u'\\') return false;
    const char16_t upper = asciiUpper(unit);
    return upper != u'K' && upper != u'S';
}

// The index just after the character class opening at i, or nothing when it
// is not a plain class (unclosed, or a POSIX class inside).
std::optional<size_t> skipClass(std::u16string_view pattern, size_t i) {
    size_t j = i + 1;
    if (j < pattern.size() && pattern[j] == u'^') ++j;
    if (j < pattern.size() && pattern[j] == u']') ++j;
    while (j < pattern.size() && pattern[j] != u']') {
        if (pattern[j] == u'[') return std::nullopt;
        j += pattern[j] == u'\\' ? 2 : 1;
    }
    if (j >= pattern.size()) return std::nullopt;
    return j + 1;
}

// The index just after the group opening at i, or nothing when unbalanced.
std::optional<size_t> skipGroup(std::u16string_view pattern, size_t i) {
    size_t depth = 0;
    size_t j = i;
    while (j < pattern.size()) {
        const char16_t unit = pattern[j];
        if (unit == u'\\') {
            j += 2;
        } else if (unit == u'[') {
            const std::optional<size_t> after = skipClass(pattern, j);
            if (!after) return std::nullopt;
            j = *after;
        } else {
            if (unit == u'(') ++depth;
            if (unit == u')' && --depth == 0) return j + 1;
            ++j;
        }
    }
    return std::nullopt;
}

// A counted repetition {n}, {n,} or {n,m} at i: its least count and the
// index after it; nothing for any other brace.
std::optional<std::pair<size_t, size_t>> countedRepeat(std::u16string_view pattern, size_t i) {
    size_t j = i + 1;
    size_t least = 0;
    const size_t digits = j;
    while (j < pattern.size() && pattern[j] >= u'0' && pattern[j] <= u'9') least = least * 10 + (pattern[j++] - u'0');
    if (j == digits) return std::nullopt;
    if (j < pattern.size() && pattern[j] == u',') {
        ++j;
        while (j < pattern.size() && pattern[j] >= u'0' && pattern[j] <= u'9') ++j;
    }
    if (j >= pattern.size() || pattern[j] != u'}') return std::nullopt;
    return std::pair{least, j + 1};
}

}  // namespace

std::u16string requiredRegexText(std::u16string_view pattern) {
    // Options, verbs and callouts change what the units mean.
    for (size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] == u'\\') {
            ++i;
            continue;
        }
        if (pattern[i] == u'(' && (pattern[i + 1] == u'*' || pattern[i + 1] == u'?')) {
            const char16_t next = i + 2 < pattern.size() ? pattern[i + 2] : u'\0';
            if (pattern[i + 1] == u'*' || !(next == u':' || next == u'=' || next == u'!')) return {};
        }
    }
    std::u16string best;
    std::u16string run;
    bool lastInRun = false;  // the last atom read is the run's last unit
    const auto endRun = [&] {
        if (run.size() > best.size()) best = run;
        run.clear();
        lastInRun = false;
    };
    size_t i = 0;
    while (i < pattern.size()) {
        const char16_t unit = pattern[i];
        std::optional<char16_t> literal;
        switch (unit) {
            case u'\\': {
                if (i + 1 >= pattern.size()) return {};
                const char16_t escaped = pattern[i + 1];
                if (isAsciiAlnum(escaped)) {
                    // A class or an assertion of one unit; any other letter
                    // or digit takes arguments or names a group.
                    if (std::u16string_view(u"dDwWsSbBhHvV").find(escaped) == std::u16string_view::npos) return {};
                    endRun();
                } else {
                    literal = escaped;
                }
                i += 2;
                break;
            }
            case u'[': {
                const std::optional<size_t> after = skipClass(pattern, i);
                if (!after) return {};
                endRun();
                i = *after;
                break;
            }
            case u'(': {
                const std::optional<size_t> after = skipGroup(pattern, i);
                if (!after) return {};
                endRun();
                i = *after;
                break;
            }
            case u')':
            case u'|': return {};
            case u'.':
            case u'^':
            case u'$':
                endRun();
                ++i;
                break;
            case u'*':
            case u'?':
                // The atom before may be absent.
                if (lastInRun) run.pop_back();
                endRun();
                ++i;
                break;
            case u'+':
                endRun();
                ++i;
                break;
            case u'{': {
                // Other braces are plain units in some versions of the
                // matcher and repetitions in others.
                const auto repeat = countedRepeat(pattern, i);
                if (!repeat) return {};
                if (repeat->first == 0 && lastInRun) run.pop_back();
                endRun();
                i = repeat->second;
                break;
            }
            default:
                literal = unit;
                ++i;
                break;
        }
        if (!literal) continue;
        if (keepable(*literal)) {
            run.push_back(asciiUpper(*literal));
            lastInRun = true;
        } else {
            endRun();
        }
    }
    endRun();
    return best;
}
