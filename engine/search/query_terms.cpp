// Readers of the record terms: sort:, size:, dm:/dc:, parent:/infolder:/
// depth:, case:, !NOT, quoted phrases in free text, and the a|b choices of
// the text terms.
#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "base/ascii.h"
#include "base/utf_text.h"
#include "base/white_space.h"
#include "engine/search/date_terms.h"
#include "engine/search/query_parser.h"
#include "engine/search/query_terms_reader.h"

namespace {

enum class RecordPrefix { Sort, Size, Modified, Created, Parent, InFolder, Depth, Case };

struct RecordPrefixRow {
    std::u16string_view text;
    RecordPrefix kind;
};

// Matched against the lower-cased query, so every text here must be lower case. No entry is the
// start of another, so their order does not matter.
constexpr std::array<RecordPrefixRow, 8> recordPrefixes{{
    {u"sort:", RecordPrefix::Sort},
    {u"size:", RecordPrefix::Size},
    {u"dm:", RecordPrefix::Modified},
    {u"dc:", RecordPrefix::Created},
    {u"parent:", RecordPrefix::Parent},
    {u"infolder:", RecordPrefix::InFolder},
    {u"depth:", RecordPrefix::Depth},
    {u"case:", RecordPrefix::Case},
}};

// More alternatives than this make a query no one typed on purpose.
constexpr size_t maximumAlternatives = 64;

// The position may equal the length of lowered, where nothing matches, but must not pass it, since
// substr would throw. The result points into the constant table and nobody frees it.
const RecordPrefixRow* recordPrefixAt(std::u16string_view lowered, size_t i) {
    for (const RecordPrefixRow& row : recordPrefixes) {
        if (lowered.substr(i, row.text.size()) == row.text) return &row;
    }
    return nullptr;
}

// The first error wins: for "size:x depth:y" the message about size:x stays and the later one is
// dropped.
void setError(SearchQuery& parsed, std::string error) {
    if (parsed.error.empty()) parsed.error = std::move(error);
}

std::string unknown(std::string_view what, std::u16string_view term) {
    return "Unknown " + std::string(what) + " in " + wideToUtf8(term) + ".";
}

// Pieces are trimmed and blank ones dropped, so "a| b||" gives a and b, and "|" alone gives an
// empty list. Callers must be ready for that empty result.
std::vector<std::u16string> splitAt(std::u16string_view text, char16_t separator) {
    std::vector<std::u16string> pieces;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::u16string_view::npos) end = text.size();
        const std::u16string_view piece = trimWhiteSpace(text.substr(start, end - start));
        if (!piece.empty()) pieces.emplace_back(piece);
        start = end + 1;
    }
    return pieces;
}

// A whole non-negative number with an optional fraction, times a binary unit
// (b, k/kb, m/mb, g/gb, t/tb; none means bytes), rounded down.
bool readSize(std::u16string_view text, uint64_t& bytes) {
    size_t i = 0;
    uint64_t whole = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        // Checked before multiplying, so that whole * 10 plus a digit of up to 9 cannot wrap
        // around.
        if (whole > (UINT64_MAX - 9) / 10) return false;
        whole = whole * 10 + (text[i++] - u'0');
    }
    const size_t wholeDigits = i;
    uint64_t fraction = 0;
    uint64_t scale = 1;
    if (i < text.size() && text[i] == u'.') {
        ++i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
            // Nine fraction digits are kept. Further ones are stepped over but not counted, so
            // they neither overflow the fraction nor end up in the unit text.
            if (scale < 1000000000) {
                fraction = fraction * 10 + (text[i] - u'0');
                scale *= 10;
            }
            ++i;
        }
    }
    // At least one digit is needed on either side of the point: ".5k" and "5." are read, "." and
    // an empty text are not.
    if (wholeDigits == 0 && scale == 1) return false;
    // Whatever follows the number must be exactly a unit, without a blank before it: "5kb" is
    // read, "5 kb" is not.
    const std::u16string unit = asciiLower(text.substr(i));
    int shift = -1;
    const struct {
        std::u16string_view a, b;
        int shift;
    } units[] = {{u"", u"b", 0}, {u"k", u"kb", 10}, {u"m", u"mb", 20}, {u"g", u"gb", 30}, {u"t", u"tb", 40}};
    for (const auto& row : units) {
        if (unit == row.a || unit == row.b) shift = row.shift;
    }
    if (shift < 0) return false;
    // Tests the shift before making it, because bits pushed out at the top would silently give a
    // much smaller size.
    if (shift > 0 && whole > (UINT64_MAX >> shift)) return false;
    bytes = whole << shift;
    // The fraction can take 30 bits and the shift adds up to 40, hence the 128-bit step. For
    // "1.5k" fraction is 5 and scale 10, so part is 5 * 1024 / 10 = 512 and the result 1024 + 512
    // = 1536.
    const uint64_t part = static_cast<uint64_t>((static_cast<unsigned __int128>(fraction) << shift) / scale);
    if (bytes > UINT64_MAX - part) return false;
    bytes += part;
    return true;
}

// The comparison sign at the start of text, removed; empty for none.
std::u16string_view takeComparison(std::u16string_view& text) {
    // The two-character signs must be tried first; otherwise ">=5" would match ">" and leave "=5",
    // which is no number.
    for (const std::u16string_view sign : {u">=", u"<=", u">", u"<", u"="}) {
        if (text.starts_with(sign)) {
            text.remove_prefix(sign.size());
            return sign;
        }
    }
    return {};
}

// A comparison, a range a..b (either side may be open) or one value, as the
// inclusive bounds of unsigned values; false when unreadable or empty.
template <typename ReadValue>
bool readBounds(std::u16string_view text, uint64_t maximum, ReadValue read, uint64_t& low, uint64_t& high) {
    // Start with everything allowed; each form below narrows only the side it speaks of. ">5" thus
    // becomes 6..maximum and "..2k" as a size becomes 0..2048.
    low = 0;
    high = maximum;
    if (const size_t dots = text.find(u".."); dots != std::u16string_view::npos) {
        const std::u16string_view from = text.substr(0, dots);
        const std::u16string_view to = text.substr(dots + 2);
        if (from.empty() && to.empty()) return false;
        if (!from.empty() && !read(from, low)) return false;
        // Range ends are not compared with maximum, so a reader must not return more than that.
        // Both do keep to it: sizes may use all 64 bits and depths have at most six digits.
        if (!to.empty() && !read(to, high)) return false;
        // A reversed range such as "5..3" is refused rather than swapped, and the caller reports
        // it as unreadable.
        return low <= high;
    }
    const std::u16string_view sign = takeComparison(text);
    uint64_t value = 0;
    if (!read(text, value) || value > maximum) return false;
    if (sign == u">") {
        // Nothing lies above maximum, and adding 1 to it could wrap to 0 and let everything pass.
        // "<0" is refused below for the same reason at the other end.
        if (value == maximum) return false;
        low = value + 1;
    } else if (sign == u">=") {
        low = value;
    } else if (sign == u"<") {
        if (value == 0) return false;
        high = value - 1;
    } else if (sign == u"<=") {
        high = value;
    } else {
        // Without a sign only the exact value passes: "size:10k" means 10240 bytes, not about that
        // many.
        low = high = value;
    }
    return true;
}

// The word "empty" stands for the range 0..0. On failure the term may be half filled, so the
// caller must drop it and add it to the query only on success.
bool readSizeTerm(std::u16string_view value, DetailTerm& term) {
    term.field = DetailField::Size;
    if (asciiLower(value) == u"empty") {
        term.sizeLow = term.sizeHigh = 0;
        return true;
    }
    return readBounds(value, UINT64_MAX, readSize, term.sizeLow, term.sizeHigh);
}

bool readDepthTerm(std::u16string_view value, FolderTerm& term) {
    const auto readCount = [](std::u16string_view text, uint64_t& count) {
        // Six digits keep a count at 999999 or less, so the sum cannot overflow and the casts to
        // 32 bits below lose nothing. An open upper end is UINT32_MAX, which fits too.
        if (text.empty() || text.size() > 6) return false;
        count = 0;
        for (const char16_t unit : text) {
            if (unit < u'0' || unit > u'9') return false;
            count = count * 10 + (unit - u'0');
        }
        return true;
    };
    uint64_t low = 0;
    uint64_t high = 0;
    if (!readBounds(value, UINT32_MAX, readCount, low, high)) return false;
    term.kind = FolderTermKind::Depth;
    term.depthLow = static_cast<uint32_t>(low);
    term.depthHigh = static_cast<uint32_t>(high);
    return true;
}

bool readSortTerm(std::u16string_view value, SortOrder& sort) {
    std::u16string text = asciiLower(value);
    // Stays empty when no direction was typed, which is not the same as an explicit "-asc": only
    // then does the key choose its own direction.
    std::optional<bool> descending;
    if (text.ends_with(u"-asc")) {
        descending = false;
        // Cuts off the suffix, four characters for "-asc" and five for "-desc", so that the bare
        // word can be compared with the table.
        text.resize(text.size() - 4);
    } else if (text.ends_with(u"-desc")) {
        descending = true;
        text.resize(text.size() - 5);
    }
    const struct {
        std::u16string_view word;
        SortKey key;
    } keys[] = {{u"name", SortKey::Name},         {u"path", SortKey::Path},         {u"size", SortKey::Size},
                {u"ext", SortKey::Extension},     {u"extension", SortKey::Extension}, {u"modified", SortKey::Modified},
                {u"dm", SortKey::Modified},       {u"created", SortKey::Created},   {u"dc", SortKey::Created},
                {u"changed", SortKey::Changed},   {u"rank", SortKey::Rank}};
    for (const auto& row : keys) {
        if (text != row.word) continue;
        sort.key = row.key;
        // Without a suffix, rank, size and times run from large to small, while name, path and
        // extension run from A to Z. "sort:size" therefore lists the largest first and
        // "sort:size-asc" the smallest.
        const bool byValue = row.key == SortKey::Rank || row.key == SortKey::Size || row.key == SortKey::Modified ||
                             row.key == SortKey::Created || row.key == SortKey::Changed;
        sort.descending = descending.value_or(byValue);
        // An unknown word returns without touching sort. With several readable sort: terms the
        // last one replaces the others, because there is a single SortOrder per query.
        sort.given = true;
        return true;
    }
    return false;
}

// A folder of a parent:/infolder: term: backslashes, no separator at the end.
std::u16string folderPathOf(std::u16string_view value) {
    // "d:/work//" becomes "d:\work" and "C:\" becomes "C:", the form FolderTerm::path is
    // documented to hold. Changing this form means changing what the folder terms are compared
    // with.
    std::u16string path(value);
    std::replace(path.begin(), path.end(), u'/', u'\\');
    while (!path.empty() && path.back() == u'\\') path.pop_back();
    return path;
}

// Where the term starting at i ends: a phrase at its closing quote, a
// prefixed term after its value, a word at white space.
size_t termEnd(std::u16string_view query, std::u16string_view lowered, size_t i) {
    // Only finds the end and applies nothing; readExclusion uses it to cut out one term. It has to
    // agree with the readers below, so a new term form needs its extent added here too. A quote
    // that is never closed runs to the end of the query.
    if (i < query.size() && query[i] == u'"') {
        const size_t close = query.find(u'"', i + 1);
        return close == std::u16string_view::npos ? query.size() : close + 1;
    }
    if (const RecordPrefixRow* row = recordPrefixAt(lowered, i)) {
        // What follows case: is itself a phrase, a prefixed term or a word, so its end is found by
        // the same rules. Each call starts further right, so the recursion ends.
        if (row->kind == RecordPrefix::Case) return termEnd(query, lowered, i + row->text.size());
        return readTermValue(query, i + row->text.size()).end;
    }
    if (const size_t length = prefixLengthAt(lowered, i); length > 0) return readTermValue(query, i + length).end;
    size_t end = i;
    while (end < query.size() && !isWhiteSpace(query[end])) ++end;
    return end;
}

// !term: the records the term matches are left out.
std::optional<size_t> readExclusion(std::u16string_view query, std::u16string_view lowered, size_t i,
                                    SearchQuery& parsed) {
    const size_t start = i + 1;
    // A lone "!", one before a blank and a doubled "!!" are no exclusion; returning nothing leaves
    // them to be read as plain text.
    if (start >= query.size() || isWhiteSpace(query[start]) || query[start] == u'!') return std::nullopt;
    const size_t end = termEnd(query, lowered, start);
    const std::u16string_view term = query.substr(start, end - start);
    // The cut-out term goes through the whole parser as a query of its own, so it follows the same
    // rules as without the "!".
    SearchQuery excluded = parseQuery(term);
    const bool byText = excluded.hasName || excluded.hasPath || excluded.hasRegex || excluded.hasFuzzy ||
                        !excluded.extensions.empty();
    if (!excluded.error.empty()) {
        // Returning the end even on an error consumes the term, so it does not turn up again as
        // free text beside the message.
        setError(parsed, excluded.error);
        return end;
    }
    if (excluded.hasContent || excluded.sort.given) {
        setError(parsed, "Cannot leave out what " + wideToUtf8(query.substr(i, end - i)) + " asks for.");
        return end;
    }
    // The term asked for nothing that could be excluded, so the "!" is handed back as ordinary
    // text.
    if (!byText && excluded.details.empty() && excluded.folderTerms.empty()) return std::nullopt;
    for (DetailTerm& detail : excluded.details) {
        // Size, time and folder terms need no query of their own: "!size:>5" simply becomes a
        // detail of the outer query with its flag turned over.
        detail.negated = !detail.negated;
        parsed.details.push_back(detail);
    }
    for (FolderTerm& folder : excluded.folderTerms) {
        folder.negated = !folder.negated;
        parsed.folderTerms.push_back(std::move(folder));
    }
    // These now belong to the outer query. Left here as well, they would narrow the excluded text
    // query a second time. Its caseTexts do stay, since they qualify the text being left out.
    excluded.details.clear();
    excluded.folderTerms.clear();
    if (byText) parsed.excluded.push_back(std::move(excluded));
    return end;
}

// A quoted phrase of free text at i; its end, or nothing when it is empty.
std::optional<size_t> readPhrase(std::u16string_view query, size_t i, FreeText& free, bool withCase) {
    const size_t close = query.find(u'"', i + 1);
    const size_t end = close == std::u16string_view::npos ? query.size() : close + 1;
    const std::u16string_view phrase =
        query.substr(i + 1, (close == std::u16string_view::npos ? query.size() : close) - i - 1);
    // An empty or blank phrase is refused before free is changed, so the caller can still treat
    // the quote as text.
    if (trimWhiteSpace(phrase).empty()) return std::nullopt;
    // The place must be taken before the blank is added: it then names the blank itself, which no
    // word can start at, and two phrases never share a place. FreeText::words() sorts by it.
    free.phrases.emplace_back(free.rest.size(), std::u16string(phrase));
    free.rest.push_back(u' ');
    if (withCase) free.caseWords.emplace_back(phrase);
    return end;
}

// case:word, case:"a phrase", case:name:value, case:path:value.
std::optional<size_t> readCaseTerm(std::u16string_view query, std::u16string_view lowered, size_t i,
                                   SearchQuery& parsed, FreeText& free) {
    if (i >= query.size() || isWhiteSpace(query[i])) return std::nullopt;
    const bool name = lowered.substr(i, 5) == u"name:";
    if (name || lowered.substr(i, 5) == u"path:") {
        const std::u16string_view value = trimWhiteSpace(readTermValue(query, i + 5).text);
        // Applies the ordinary name or path term first; the case text recorded below is an
        // additional condition on top. If that term is not accepted, nothing is recorded.
        const std::optional<size_t> end = readPrefixedTermAt(query, lowered, i, parsed);
        if (!end) return std::nullopt;
        // The spelling is kept as typed and the choices are split here: "case:name:Foo|Bar" yields
        // the texts Foo and Bar.
        CaseText text{!name, splitAt(value, u'|')};
        if (!name) {
            for (std::u16string& piece : text.anyOf) std::replace(piece.begin(), piece.end(), u'/', u'\\');
        }
        parsed.caseTexts.push_back(std::move(text));
        return end;
    }
    if (query[i] == u'"') return readPhrase(query, i, free, true);
    size_t end = i;
    while (end < query.size() && !isWhiteSpace(query[end])) ++end;
    const std::u16string_view word = query.substr(i, end - i);
    free.rest.append(word);
    // Whether free text ends up as name or path is not known yet, so the word is only noted;
    // finishRecordTerms turns it into a CaseText once the place is decided.
    free.caseWords.emplace_back(word);
    return end;
}

std::optional<size_t> readPrefixedRecordTerm(std::u16string_view query, std::u16string_view lowered, size_t i,
                                             SearchQuery& parsed, FreeText& free) {
    const RecordPrefixRow* row = recordPrefixAt(lowered, i);
    if (row == nullptr) return std::nullopt;
    const size_t after = i + row->text.size();
    // Has to come before the value is read, because the text after case: may be a phrase or
    // another prefixed term and not a plain value.
    if (row->kind == RecordPrefix::Case) return readCaseTerm(query, lowered, after, parsed, free);
    const TermValue read = readTermValue(query, after);
    const std::u16string_view value = trimWhiteSpace(read.text);
    // A prefix without a value, such as "size:" followed by a blank, is no term and stays plain
    // text.
    if (value.empty()) return std::nullopt;
    const std::u16string_view term = query.substr(i, read.end - i);
    switch (row->kind) {
        case RecordPrefix::Sort:
            // A value that cannot be read sets an error but still falls through to the common
            // return, so the term counts as consumed. The same holds for size, date and depth.
            if (!readSortTerm(value, parsed.sort)) setError(parsed, unknown("sort", term));
            break;
        case RecordPrefix::Size: {
            DetailTerm detail;
            if (readSizeTerm(value, detail)) parsed.details.push_back(detail);
            else setError(parsed, unknown("size", term));
            break;
        }
        case RecordPrefix::Modified:
        case RecordPrefix::Created: {
            DetailTerm detail;
            detail.field = row->kind == RecordPrefix::Modified ? DetailField::Modified : DetailField::Created;
            if (readDateRange(value, queryClockNow(), detail.timeLow, detail.timeHigh)) parsed.details.push_back(detail);
            else setError(parsed, unknown("date", term));
            break;
        }
        case RecordPrefix::Parent:
        case RecordPrefix::InFolder: {
            FolderTerm folder;
            folder.kind = row->kind == RecordPrefix::Parent ? FolderTermKind::Parent : FolderTermKind::InFolder;
            folder.path = folderPathOf(value);
            parsed.folderTerms.push_back(std::move(folder));
            break;
        }
        case RecordPrefix::Depth: {
            FolderTerm folder;
            if (readDepthTerm(value, folder)) parsed.folderTerms.push_back(std::move(folder));
            else setError(parsed, unknown("depth", term));
            break;
        }
        case RecordPrefix::Case: break;
    }
    return read.end;
}

// The choices of each word: a phrase is one, a|b|c three.
std::vector<std::vector<std::u16string>> choicesOf(const std::vector<std::u16string>& words,
                                                   const std::vector<std::u16string>& phrases, bool& any) {
    std::vector<std::vector<std::u16string>> choices;
    for (const std::u16string& word : words) {
        // A "|" inside quotes is an ordinary character, so phrases are not split. The comparison
        // works only if phrases were lower-cased, and given backslashes for a path, just as the
        // words were.
        const bool phrase = std::find(phrases.begin(), phrases.end(), word) != phrases.end();
        std::vector<std::u16string> pieces = phrase ? std::vector<std::u16string>{} : splitAt(word, u'|');
        // The flag is only ever raised, so one variable can collect the answer over both the name
        // and the path words.
        if (pieces.size() > 1) any = true;
        // A word of nothing but "|" splits into no pieces and stands for itself. Each word thus
        // keeps at least one choice, without which combinations would return nothing.
        if (pieces.empty()) pieces.push_back(word);
        choices.push_back(std::move(pieces));
    }
    return choices;
}

// Every way to pick one choice of each word.
std::vector<std::vector<std::u16string>> combinations(const std::vector<std::vector<std::u16string>>& choices) {
    // Begins with one empty pick, so a missing name or path still counts as one combination and
    // the product in expandAlternatives does not drop to zero. The choices {a, b} and {c, d} grow
    // into a c, a d, b c, b d.
    std::vector<std::vector<std::u16string>> picks{{}};
    for (const std::vector<std::u16string>& options : choices) {
        std::vector<std::vector<std::u16string>> longer;
        for (const std::vector<std::u16string>& pick : picks) {
            for (const std::u16string& option : options) {
                longer.push_back(pick);
                longer.back().push_back(option);
            }
        }
        picks = std::move(longer);
        // Stops the growth early. The picks are then incomplete, but their number alone already
        // makes expandAlternatives refuse the query, so they are not used.
        if (picks.size() > maximumAlternatives) break;
    }
    return picks;
}

// Sets the term from the joined words, then replaces its word list. The joined text no longer
// shows where a phrase began, so the list is what keeps "annual report" one word. The wildcard
// flag is read only after the new term is set, and a wildcard term gets an empty list.
void setTextWords(SearchQuery& query, bool path, const std::vector<std::u16string>& words) {
    setTextTerm(query, path, joinWords(words));
    std::vector<std::u16string>& target = path ? query.pathWords : query.nameWords;
    const bool wildcard = path ? query.pathHasWildcard : query.nameHasWildcard;
    target.clear();
    if (!wildcard) {
        for (const std::u16string& word : words) {
            std::u16string lowered = asciiLower(word);
            if (path) std::replace(lowered.begin(), lowered.end(), u'/', u'\\');
            target.push_back(std::move(lowered));
        }
    }
}

// The words of a text term as the choices read them (a wildcard term keeps none of its own).
std::vector<std::u16string> termWords(const SearchQuery& query, bool path) {
    if (path) return query.pathHasWildcard ? splitWords(query.pathTerm) : query.pathWords;
    return query.nameHasWildcard ? splitWords(query.nameTerm) : query.nameWords;
}

void expandAlternatives(SearchQuery& parsed, const std::vector<std::u16string>& phrases) {
    bool any = false;
    const auto nameChoices = parsed.hasName ? choicesOf(termWords(parsed, false), phrases, any)
                                            : std::vector<std::vector<std::u16string>>{};
    const auto pathChoices = parsed.hasPath ? choicesOf(termWords(parsed, true), phrases, any)
                                            : std::vector<std::vector<std::u16string>>{};
    // Without a real choice the query keeps its single form and alternatives gets nothing added.
    if (!any) return;
    const auto names = combinations(nameChoices);
    const auto paths = combinations(pathChoices);
    // Names and paths multiply: six words of two choices make 64 and pass, a seventh makes 128 and
    // is an error.
    if (names.size() * paths.size() > maximumAlternatives) {
        setError(parsed, "The query has more than 64 alternatives.");
        return;
    }
    // Copied before the loop adds anything, so no alternative contains another. The conditions
    // cleared here apply to the query as a whole and stay on parsed alone.
    SearchQuery base = parsed;
    base.excluded.clear();
    base.details.clear();
    base.folderTerms.clear();
    base.caseTexts.clear();
    for (const auto& name : names) {
        for (const auto& path : paths) {
            SearchQuery alternative = base;
            if (parsed.hasName) setTextWords(alternative, false, name);
            if (parsed.hasPath) setTextWords(alternative, true, path);
            parsed.alternatives.push_back(std::move(alternative));
        }
    }
    // The query's own text fields take the first alternative, so they hold one plain term without
    // "|". There is at least one, and the reference stays valid because nothing is added after
    // this point.
    const SearchQuery& first = parsed.alternatives.front();
    parsed.nameTerm = first.nameTerm;
    parsed.nameHasWildcard = first.nameHasWildcard;
    parsed.nameWords = first.nameWords;
    parsed.pathTerm = first.pathTerm;
    parsed.pathHasWildcard = first.pathHasWildcard;
    parsed.pathWords = first.pathWords;
}

}  // namespace

std::vector<std::u16string> FreeText::words() const {
    // Each phrase left a blank at its place, so no word of rest starts there.
    std::vector<std::pair<size_t, std::u16string>> placed(phrases);
    size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && isWhiteSpace(rest[i])) ++i;
        const size_t start = i;
        while (i < rest.size() && !isWhiteSpace(rest[i])) ++i;
        if (i > start) placed.emplace_back(start, rest.substr(start, i - start));
    }
    // Merges words and phrases into typing order. With a at 0, b at 4 and a phrase placed at 2,
    // the result is a, the phrase, b.
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::u16string> out;
    for (auto& [at, word] : placed) out.push_back(std::move(word));
    return out;
}

std::u16string joinWords(const std::vector<std::u16string>& words) {
    std::u16string text;
    for (const std::u16string& word : words) {
        if (!text.empty()) text.push_back(u' ');
        text += word;
    }
    return text;
}

std::optional<size_t> readRecordTerm(std::u16string_view query, std::u16string_view lowered, size_t i,
                                     SearchQuery& parsed, FreeText& free) {
    // Terms start only at the beginning or after white space, so "mysize:5" stays text. The
    // position must lie inside the query, as the lines below read the character there.
    if (i > 0 && !isWhiteSpace(query[i - 1])) return std::nullopt;
    if (query[i] == u'"') return readPhrase(query, i, free, false);
    if (query[i] == u'!') return readExclusion(query, lowered, i, parsed);
    return readPrefixedRecordTerm(query, lowered, i, parsed, free);
}

void finishRecordTerms(SearchQuery& parsed, const FreeText& free, FreeTextPlace place,
                       const std::vector<std::u16string>& freeWords) {
    const bool inPath = place == FreeTextPlace::Path;
    if (place != FreeTextPlace::None) {
        for (const std::u16string& word : free.caseWords) {
            CaseText text{inPath, splitAt(word, u'|')};
            if (inPath) {
                for (std::u16string& piece : text.anyOf) std::replace(piece.begin(), piece.end(), u'/', u'\\');
            }
            parsed.caseTexts.push_back(std::move(text));
        }
        // Needed only with phrases: the words are set again from the list that keeps each phrase
        // whole.
        if (!free.phrases.empty()) setTextWords(parsed, inPath, freeWords);
    }
    std::vector<std::u16string> phrases;
    for (const auto& phrase : free.phrases) {
        // Brought to the same form setTextWords gives its words, so that choicesOf recognizes the
        // phrases among them.
        std::u16string lowered = asciiLower(phrase.second);
        if (inPath) std::replace(lowered.begin(), lowered.end(), u'/', u'\\');
        phrases.push_back(std::move(lowered));
    }
    // Must come last, since it builds the choices from the words as set above.
    expandAlternatives(parsed, phrases);
}

// Splits at "|" first and lets parseExtensionList split each piece at ";", so "pdf|docx;txt" adds
// three extensions.
void parseExtensionAlternatives(std::u16string_view value, ExtensionSet& set) {
    for (const std::u16string& piece : splitAt(value, u'|')) parseExtensionList(piece, set);
}
