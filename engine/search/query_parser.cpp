/*
 * Turns the typed query into a SearchQuery. parseQuery walks the text once, taking a prefixed term
 * where one starts, else a record term, else adding the unit to the free text. Only after the walk
 * is it known which explicit terms exist, so the free text is then placed as the name or path
 * term, and plain terms are split into words last. Matching of prefixes runs on a lower-cased copy
 * while values are cut from the query as typed, so both must keep the same positions.
 */
#include "engine/search/query_parser.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <unordered_set>

#include "base/ascii.h"
#include "base/white_space.h"
#include "platform/case_compare.h"
#include "engine/search/query_terms_reader.h"

namespace {

enum class TermKind { Content, Name, Path, Regex, Fuzzy, Extensions };

// encoding matters for the content prefixes only; readPrefixedTermAt ignores it for the other
// kinds.
struct QueryPrefix {
    std::u16string_view text;
    TermKind kind;
    ContentEncoding encoding;
};

// No prefix is the start of another, so the order never changes the outcome;
// the longer content prefixes still come first to keep that obvious.
constexpr std::array<QueryPrefix, 11> queryPrefixes{{
    {u"utf16becontent:", TermKind::Content, ContentEncoding::Utf16Be},
    {u"utf16content:", TermKind::Content, ContentEncoding::Utf16Le},
    {u"utf8content:", TermKind::Content, ContentEncoding::Utf8},
    {u"ansicontent:", TermKind::Content, ContentEncoding::Ansi},
    {u"content:", TermKind::Content, ContentEncoding::Auto},
    {u"name:", TermKind::Name, ContentEncoding::Auto},
    {u"path:", TermKind::Path, ContentEncoding::Auto},
    {u"regex:", TermKind::Regex, ContentEncoding::Auto},
    {u"re:", TermKind::Regex, ContentEncoding::Auto},
    {u"fuzzy:", TermKind::Fuzzy, ContentEncoding::Auto},
    {u"ext:", TermKind::Extensions, ContentEncoding::Auto},
}};

constexpr std::array<std::u16string_view, 4> folderKeywords{u"folder", u"folders", u"dir", u"directory"};

// Hands out 1, 2, 3 and so on, so 0 is free to mean no stamp. Relaxed order is enough because only
// the number's uniqueness counts and no other data is published through it.
uint64_t nextFuzzyTermStamp() {
    static std::atomic<uint64_t> stamp{0};
    return stamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool hasWildcard(std::u16string_view text) { return text.find_first_of(u"*?") != std::u16string_view::npos; }

// A run of stars matches what one star matches; kept as one, a pattern of
// stars costs the matcher nothing per record, however long it was typed.
std::u16string collapseStars(std::u16string text) {
    // The predicate holds only for two stars side by side, so "a***b" becomes "a*b" while doubled
    // letters and question marks stay.
    const auto end = std::unique(text.begin(), text.end(), [](char16_t a, char16_t b) { return a == u'*' && b == u'*'; });
    text.erase(end, text.end());
    return text;
}

std::u16string loweredTerm(std::u16string_view value) {
    return hasWildcard(value) ? collapseStars(asciiLower(value)) : asciiLower(value);
}

// Replaces an earlier name term completely, so the last name: in a query wins.
void setNameTerm(SearchQuery& query, std::u16string_view value) {
    query.nameTerm = loweredTerm(value);
    query.hasName = !query.nameTerm.empty();
    query.nameHasWildcard = hasWildcard(value);
}

void setPathTerm(SearchQuery& query, std::u16string_view value) {
    // No Windows name holds a slash: in a path term it separates as a backslash does.
    query.pathTerm = loweredTerm(value);
    // Runs before the words are split and before matching, so "src/main" is stored as "src\main".
    std::replace(query.pathTerm.begin(), query.pathTerm.end(), u'/', u'\\');
    query.hasPath = !query.pathTerm.empty();
    query.pathHasWildcard = hasWildcard(value);
}

// i may be at most lowered.size(), as substr throws beyond it. Near the end substr yields a
// shorter text, which equals no longer prefix. The result points into the constant table and stays
// valid.
const QueryPrefix* prefixAt(std::u16string_view lowered, size_t i) {
    for (const QueryPrefix& row : queryPrefixes) {
        if (lowered.substr(i, row.text.size()) == row.text) return &row;
    }
    return nullptr;
}

// Reads a prefixed term at position i and applies it; the position after the
// term, or nothing when no term starts there.
std::optional<size_t> readPrefixedTerm(std::u16string_view query, std::u16string_view lowered, size_t i,
                                       SearchQuery& parsed) {
    // A prefix counts only at the start or after white space: in "myname:x" the "name:" follows a
    // letter and opens no term.
    if (i > 0 && !isWhiteSpace(query[i - 1])) return std::nullopt;
    return readPrefixedTermAt(query, lowered, i, parsed);
}
}  // namespace

// The words of text, each once: a word the matcher cannot tell from an
// earlier one (equal ignoring case) adds nothing but another pass per record.
std::vector<std::u16string> splitWords(std::u16string_view text) {
    std::vector<std::u16string> words;
    std::unordered_set<std::u16string> seen;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isWhiteSpace(text[i])) ++i;
        const size_t start = i;
        while (i < text.size() && !isWhiteSpace(text[i])) ++i;
        if (i == start) continue;
        const std::u16string_view word = text.substr(start, i - start);
        // Compared upper-cased but stored as written, in order of first appearance: "Foo bar FOO"
        // gives "Foo" and "bar".
        if (seen.insert(upperCased(word)).second) words.emplace_back(word);
    }
    return words;
}

// 0 means no prefix, which is unambiguous since no table entry is empty.
size_t prefixLengthAt(std::u16string_view lowered, size_t i) {
    const QueryPrefix* prefix = prefixAt(lowered, i);
    return prefix == nullptr ? 0 : prefix->text.size();
}

// Skips white space first, so "name: foo" reads "foo". A quote opens a quoted value only as the
// first unit; without a closing quote the value runs to the end of the query. From 0, "a b" in
// quotes gives the text a b and end 5, just past the closing quote. The text is a view into query
// and lives no longer than it.
TermValue readTermValue(std::u16string_view query, size_t start) {
    size_t i = start;
    while (i < query.size() && isWhiteSpace(query[i])) ++i;
    if (i == query.size()) return {{}, i};
    if (query[i] == u'"') {
        const size_t close = query.find(u'"', i + 1);
        if (close == std::u16string_view::npos) return {query.substr(i + 1), query.size()};
        return {query.substr(i + 1, close - i - 1), close + 1};
    }
    size_t end = i;
    while (end < query.size() && !isWhiteSpace(query[end])) ++end;
    return {query.substr(i, end - i), end};
}

// Does not check what stands before i; readPrefixedTerm adds that test.
std::optional<size_t> readPrefixedTermAt(std::u16string_view query, std::u16string_view lowered, size_t i,
                                         SearchQuery& parsed) {
    const QueryPrefix* prefix = prefixAt(lowered, i);
    if (prefix == nullptr) return std::nullopt;
    const TermValue read = readTermValue(query, i + prefix->text.size());
    const std::u16string_view value = trimWhiteSpace(read.text);
    // A prefix with a blank value is no term. parsed is still untouched here, so the caller can go
    // on to treat the prefix as other text.
    if (value.empty()) return std::nullopt;

    switch (prefix->kind) {
        case TermKind::Content:
            parsed.contentTerm = asciiLower(value);
            parsed.contentEncoding = prefix->encoding;
            parsed.hasContent = true;
            break;
        case TermKind::Name: setNameTerm(parsed, value); break;
        case TermKind::Path: setPathTerm(parsed, value); break;
        case TermKind::Regex:
            // Keeps the case as typed: lower-casing would change the meaning of escapes such as \D
            // and \d.
            parsed.regexTerm.assign(value);
            parsed.hasRegex = true;
            break;
        case TermKind::Fuzzy:
            parsed.fuzzyTerm = asciiLower(value);
            parsed.hasFuzzy = true;
            // Taken anew on each parse, so the same fuzzy text read twice carries two different
            // stamps.
            parsed.fuzzyTermStamp = nextFuzzyTermStamp();
            break;
        case TermKind::Extensions: parseExtensionAlternatives(value, parsed.extensions); break;
    }
    return read.end;
}

namespace {

// Runs of white space become one blank; none at the ends.
std::u16string collapseSpace(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    bool pendingBlank = false;
    for (const char16_t unit : text) {
        if (isWhiteSpace(unit)) {
            // Stays false while nothing has been written, which drops leading white space; a blank
            // still pending at the end is never written. "  a  b " becomes "a b".
            pendingBlank = !out.empty();
            continue;
        }
        if (pendingBlank) out.push_back(u' ');
        pendingBlank = false;
        out.push_back(unit);
    }
    return out;
}

}  // namespace

SearchQuery parseQuery(std::u16string_view query) {
    SearchQuery parsed;
    // Indexed with the positions of query, so lower-casing must not change the length.
    const std::u16string lowered = asciiLower(query);
    FreeText free;
    size_t i = 0;
    while (i < query.size()) {
        if (const auto next = readPrefixedTerm(query, lowered, i, parsed)) {
            i = *next;
        } else if (const auto read = readRecordTerm(query, lowered, i, parsed, free)) {
            i = *read;
        } else {
            free.rest.push_back(query[i]);
            ++i;
        }
    }

    // Phrases are words of their own, white space and all.
    const std::vector<std::u16string> phraseWords = free.words();
    // With a phrase present the words are joined instead of collapsing the rest, since the phrases
    // are held apart from free.rest.
    const std::u16string freeText = free.phrases.empty() ? collapseSpace(free.rest) : joinWords(phraseWords);
    FreeTextPlace place = FreeTextPlace::None;
    if (!freeText.empty()) {
        // The colon counts too, so a typed "c:" goes to the path. With "name:a foo" the name is
        // taken and foo becomes the path term; with "path:src foo" neither branch applies and
        // place stays None.
        const bool hasSeparator = freeText.find_first_of(u"\\/:") != std::u16string::npos;
        // Free text never replaces an explicit name: or path: term.
        if (!parsed.hasName && !hasSeparator && !parsed.hasPath) {
            setNameTerm(parsed, freeText);
            place = FreeTextPlace::Name;
        } else if (!parsed.hasPath) {
            setPathTerm(parsed, freeText);
            place = FreeTextPlace::Path;
        }
    }

    // Must follow the placing of free text, which may have set either term. A wildcard pattern is
    // matched whole, so its word list stays empty.
    if (parsed.hasPath && !parsed.pathHasWildcard) parsed.pathWords = splitWords(parsed.pathTerm);
    if (parsed.hasName && !parsed.nameHasWildcard) parsed.nameWords = splitWords(parsed.nameTerm);
    finishRecordTerms(parsed, free, place, phraseWords);
    return parsed;
}

// Adds to set without clearing it. ".TXT; ;jpg" adds "txt" and "jpg": pieces are trimmed,
// lower-cased and stripped of leading dots, and empty ones are dropped. Inner dots stay, as in
// "tar.gz".
void parseExtensionList(std::u16string_view text, ExtensionSet& set) {
    size_t start = 0;
    // start may equal the size, which gives one last empty piece after a trailing semicolon; the
    // next start is past the end and stops the loop.
    while (start <= text.size()) {
        size_t end = text.find(u';', start);
        if (end == std::u16string_view::npos) end = text.size();
        std::u16string piece = asciiLower(trimWhiteSpace(text.substr(start, end - start)));
        const size_t firstNonDot = piece.find_first_not_of(u'.');
        piece.erase(0, firstNonDot == std::u16string::npos ? piece.size() : firstNonDot);
        if (!piece.empty()) set.insert(std::move(piece));
        start = end + 1;
    }
}

void setTextTerm(SearchQuery& query, bool path, std::u16string_view value) {
    if (path) setPathTerm(query, value);
    else setNameTerm(query, value);
}

// The keywords are lower-case and without dots, the form parseExtensionList stores, so "Folder" in
// a list is found as "folder".
bool containsFolderKeyword(const ExtensionSet& set) {
    for (const std::u16string_view keyword : folderKeywords) {
        if (set.contains(std::u16string(keyword))) return true;
    }
    return false;
}
