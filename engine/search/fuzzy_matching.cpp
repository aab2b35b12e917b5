#include "engine/search/fuzzy_matching.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/white_space.h"
#include "engine/search/word_tokens.h"
#include "platform/thread_exit.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr size_t wordBits = 64;

size_t lengthDifference(size_t a, size_t b) { return a > b ? a - b : b - a; }

size_t lengthDifference(std::u16string_view a, std::u16string_view b) { return lengthDifference(a.size(), b.size()); }

// Set bits, without a library call where the target lacks a count instruction.
uint32_t bitCount(uint64_t bits) {
#if defined(__POPCNT__) || !defined(__x86_64__)
    return static_cast<uint32_t>(std::popcount(bits));
#else
    bits -= (bits >> 1) & 0x5555555555555555ULL;
    bits = (bits & 0x3333333333333333ULL) + ((bits >> 2) & 0x3333333333333333ULL);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<uint32_t>((bits * 0x0101010101010101ULL) >> 56);
#endif
}

// For each unit, the positions where an ASCII-folded pattern of at most 64
// units holds it (bit i for position i); 0 for units it lacks.
struct PatternMasks {
    std::array<uint64_t, 128> ascii{};  // both cases of a letter: no folding per unit
    std::vector<std::pair<char16_t, uint64_t>> others;  // non-ASCII units: few in any term

    void build(std::u16string_view pattern) {
        ascii.fill(0);
        others.clear();
        for (size_t i = 0; i < pattern.size(); ++i) {
            const char16_t unit = asciiLower(pattern[i]);
            const uint64_t bit = uint64_t{1} << i;
            if (unit < 128) {
                ascii[unit] |= bit;
                if (unit >= u'a' && unit <= u'z') ascii[unit - (u'a' - u'A')] |= bit;
                continue;
            }
            auto found = std::find_if(others.begin(), others.end(), [&](const auto& entry) { return entry.first == unit; });
            if (found == others.end()) others.emplace_back(unit, bit);
            else found->second |= bit;
        }
    }

    uint64_t maskOf(char16_t unit) const {
        if (unit < 128) return ascii[unit];
        for (const auto& [other, mask] : others) {
            if (other == unit) return mask;
        }
        return 0;
    }
};

// Myers' bit-vector algorithm with Hyyrö's formulation for the distance
// between whole texts: the columns of the table are the units of text, the
// rows the pattern's (1 to 64 units), kept as vertical +1/-1 deltas in two
// words. limit + 1 as soon as the distance must exceed limit.
uint32_t wordDistance(const PatternMasks& masks, size_t patternSize, std::u16string_view text, uint32_t limit) {
    uint64_t plusVertical = ~uint64_t{0};
    uint64_t minusVertical = 0;
    const uint64_t lastRow = uint64_t{1} << (patternSize - 1);
    size_t distance = patternSize;
    const size_t size = text.size();
    for (size_t j = 0; j < size; ++j) {
        const uint64_t equal = masks.maskOf(text[j]);
        const uint64_t crossVertical = equal | minusVertical;
        const uint64_t crossHorizontal = (((equal & plusVertical) + plusVertical) ^ plusVertical) | equal;
        uint64_t plusHorizontal = minusVertical | ~(crossHorizontal | plusVertical);
        uint64_t minusHorizontal = plusVertical & crossHorizontal;
        if (plusHorizontal & lastRow) ++distance;
        else if (minusHorizontal & lastRow) --distance;
        // Row 0 grows by one per column: the whole text is compared, not a part.
        plusHorizontal = (plusHorizontal << 1) | 1;
        minusHorizontal <<= 1;
        plusVertical = minusHorizontal | ~(crossVertical | plusHorizontal);
        minusVertical = plusHorizontal & crossVertical;
        // Each column left can lower the last row by one at most.
        if (distance > limit + (size - 1 - j)) return limit + 1;
    }
    return distance > limit ? limit + 1 : static_cast<uint32_t>(distance);
}

struct BandRows {
    std::vector<uint32_t> previous;
    std::vector<uint32_t> current;
};

// The classic table restricted to the cells within limit of its diagonal
// (the others exceed limit anyway), for texts both longer than a word.
// Callers have rejected a length difference above limit.
uint32_t bandDistance(std::u16string_view a, std::u16string_view b, uint32_t limit) {
    const uint32_t over = limit + 1;
    BandRows& rows = perThread<BandRows>();
    std::vector<uint32_t>& previous = rows.previous;
    std::vector<uint32_t>& current = rows.current;
    // Cells are written in order of rising column per row, so a cell never
    // written still holds over from here.
    previous.assign(b.size() + 1, over);
    current.assign(b.size() + 1, over);
    for (size_t j = 0; j <= std::min<size_t>(b.size(), limit); ++j) previous[j] = static_cast<uint32_t>(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        const size_t from = i > limit ? i - limit : 0;
        const size_t to = std::min(b.size(), i + limit);
        uint32_t smallest = over;
        if (from == 0) {
            current[0] = static_cast<uint32_t>(i);
            smallest = current[0];
        } else {
            current[from - 1] = over;  // left of the band: stale from two rows up
        }
        const char16_t unitA = asciiLower(a[i - 1]);
        for (size_t j = std::max<size_t>(from, 1); j <= to; ++j) {
            const uint32_t substitution = previous[j - 1] + (unitA == asciiLower(b[j - 1]) ? 0 : 1);
            const uint32_t cell = std::min({previous[j] + 1, current[j - 1] + 1, substitution, over});
            current[j] = cell;
            smallest = std::min(smallest, cell);
        }
        if (smallest > limit) return over;
        previous.swap(current);
    }
    return std::min(previous[b.size()], over);
}

bool equalsAsciiFolded(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    }
    return true;
}

// Terms longer than a word are rare: kept out of the common path.
[[gnu::noinline]] uint32_t longTermDistance(std::u16string_view candidate, std::u16string_view term, uint32_t limit) {
    if (candidate.size() > wordBits) return bandDistance(candidate, term, limit);
    PatternMasks masks;
    masks.build(candidate);
    return wordDistance(masks, candidate.size(), term, limit);
}

// Which units a term holds, ASCII letters folded, as one bit per unit of a
// text: eight units a step by comparing with each of the term's distinct
// units when it has few, else one table lookup per unit.
class TermUnits {
public:
    void build(std::u16string_view term) {
        ascii_.fill(false);
        others_.clear();
        distinctCount_ = 0;
        bool few = true;
        for (const char16_t raw : term) {
            const char16_t unit = asciiLower(raw);
            if (holds(unit)) continue;
            if (unit < 128) {
                ascii_[unit] = true;
                if (unit >= u'a' && unit <= u'z') ascii_[unit - (u'a' - u'A')] = true;
            } else {
                others_.push_back(unit);
            }
            if (distinctCount_ < distinct_.size()) distinct_[distinctCount_++].fill(unit);
            else few = false;
        }
        compares_ = few && distinctCount_ > 0;
        // Copies of the first unit fill the last group of four: compared in
        // fours without a test per unit, and a repeated unit changes nothing.
        while (compares_ && distinctCount_ % 4 != 0) {
            distinct_[distinctCount_] = distinct_[0];
            ++distinctCount_;
        }
    }

    bool holds(char16_t unit) const {
        if (unit < 128) return ascii_[unit];
        return std::find(others_.begin(), others_.end(), unit) != others_.end();
    }

    // Bit i set when units[i] is one of the term's; count is at most 64.
    uint64_t memberBits(const char16_t* units, size_t count) const {
        uint64_t bits = 0;
        size_t i = 0;
#if defined(__SSE2__)
        if (compares_ && count >= 8) {
            for (; i + 8 <= count; i += 8) bits |= uint64_t{memberBits8(units + i)} << i;
            // The last units again in one block that ends with them: no tail loop.
            if (i < count) bits |= uint64_t{memberBits8(units + count - 8)} << (count - 8);
            return bits;
        }
#endif
        for (; i < count; ++i) bits |= uint64_t{holds(units[i])} << i;
        return bits;
    }

private:
#if defined(__SSE2__)
    uint32_t memberBits8(const char16_t* units) const {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
        // A to Z become a to z: 0x20 added where the unit lies in that range.
        const __m128i fromA = _mm_sub_epi16(block, _mm_set1_epi16(u'A'));
        const __m128i upper = _mm_cmpeq_epi16(_mm_subs_epu16(fromA, _mm_set1_epi16(u'Z' - u'A')), _mm_setzero_si128());
        const __m128i folded = _mm_add_epi16(block, _mm_and_si128(upper, _mm_set1_epi16(0x20)));
        __m128i hit = _mm_setzero_si128();
        for (size_t k = 0; k < distinctCount_; k += 4) {
            const auto unit = [&](size_t at) {
                return _mm_cmpeq_epi16(folded, _mm_loadu_si128(reinterpret_cast<const __m128i*>(distinct_[at].data())));
            };
            hit = _mm_or_si128(_mm_or_si128(hit, _mm_or_si128(unit(k), unit(k + 1))), _mm_or_si128(unit(k + 2), unit(k + 3)));
        }
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(hit, _mm_setzero_si128()))) & 0xFF;
    }
#endif

    std::array<bool, 128> ascii_{};      // both cases of a letter
    std::vector<char16_t> others_;        // non-ASCII units: few in any term
    std::array<std::array<char16_t, 8>, 16> distinct_{};  // folded, eight copies: one load per compare
    size_t distinctCount_ = 0;
    bool compares_ = true;
};

// The term of the running searches on this thread, ready to measure words
// against; rebuilt only when the term changes.
class FuzzyTerm {
public:
    uint32_t limit = 0;
    bool comparesWholePath = false;

    const std::u16string& text() const { return text_; }

    void prepare(std::u16string_view term) {
        text_.assign(term);
        const size_t length = term.size();
        limit = length <= 4 ? 1 : length <= 8 ? 2 : length <= 14 ? 3 : 4;
        comparesWholePath = term.find_first_of(u"\\/") != std::u16string_view::npos;
        fitsWord_ = length <= wordBits;
        masks_.build(fitsWord_ ? term : std::u16string_view{});
        units_.build(term);
    }

    // The distance of a whole text when below `below` (at least 1), else some
    // value not below it.
    uint32_t distanceBelow(std::u16string_view candidate, uint32_t below) const {
        if (lengthDifference(candidate, text_) >= below) return below;
        if (lowerBound(candidate.size(), foreignIn(candidate)) >= below) return below;
        return measure(candidate, below);
    }

    // The smallest distance of a word of text when below `below`, else
    // `below`. The text is taken in windows of up to 63 units that never cut
    // a word (a word running past a window starts the next one), so every
    // word of a window ends before its top bit and the bounds of all its
    // words come from a few operations on its word and member bits.
    uint32_t wordsBelow(std::u16string_view text, uint32_t below) const {
        const size_t size = text.size();
        size_t base = 0;
        while (base < size && below > 0) {
            const size_t count = std::min(windowUnits, size - base);
            uint64_t inWord = wordUnitBits(text.data() + base, count);
            size_t next = base + count;
            if (next < size && (inWord >> (count - 1) & 1) != 0 && isTokenUnit(text[next])) {
                const uint64_t gaps = ~inWord & ((uint64_t{1} << count) - 1);
                if (gaps == 0) {
                    // A word longer than a window: rare, measured on its own.
                    size_t end = next;
                    while (end < size && isTokenUnit(text[end])) ++end;
                    below = std::min(below, distanceBelow(text.substr(base, end - base), below));
                    base = end;
                    continue;
                }
                next = base + wordBits - static_cast<size_t>(std::countl_zero(gaps));  // past the last gap
                inWord &= (uint64_t{1} << (next - base)) - 1;
            }
            below = windowBelow(text.substr(base, count), inWord, below);
            base = next;
        }
        return below;
    }

private:
    static constexpr size_t windowUnits = wordBits - 1;  // the top bit takes the carry past the last word

    // wordsBelow for the words of one window, marked in inWord; none reaches
    // its top bit.
    uint32_t windowBelow(std::u16string_view window, uint64_t inWord, uint32_t below) const {
        // Lengths first: a long term rules out most windows without reading
        // which units it holds.
        const size_t shortest = text_.size() >= below ? text_.size() - below + 1 : 0;
        if (inWord == 0 || !hasRunOf(inWord, shortest)) return below;
        const uint64_t starts = inWord & ~(inWord << 1);
        const uint64_t foreign = inWord & ~units_.memberBits(window.data(), window.size());
        // Each round covers the first foreign unit of every word: adding the
        // starts carries through the covered units of each word to its first
        // uncovered one, or to the gap after it.
        uint64_t covered = inWord & ~foreign;
        for (uint32_t round = 1; round < below; ++round) covered |= (covered + starts) & ~covered & foreign;
        // Words covered whole hold fewer than `below` foreign units: only
        // their carry reaches the gap after them.
        uint64_t after = (covered + starts) & ~inWord;
        while (after != 0 && below > 0) {
            const auto end = static_cast<size_t>(std::countr_zero(after));
            after &= after - 1;
            const uint64_t beforeEnd = (uint64_t{1} << end) - 1;
            const auto start = static_cast<size_t>(wordBits - 1 - std::countl_zero(starts & beforeEnd));
            const uint64_t span = beforeEnd & ~((uint64_t{1} << start) - 1);
            const size_t length = end - start;
            if (lowerBound(length, bitCount(foreign & span)) < below) {
                below = std::min(below, measure(window.substr(start, length), below));
            }
        }
        return below;
    }

    // Whether bits holds a run of at least `length` set bits.
    static bool hasRunOf(uint64_t bits, size_t length) {
        // Longer than the word: none (and a shift by its width is undefined).
        if (length > wordBits) return false;
        size_t run = 1;  // each set bit of bits now starts a run this long
        for (; run * 2 <= length; run *= 2) bits &= bits >> run;
        if (run < length) bits &= bits >> (length - run);
        return bits != 0;
    }

    // Units of candidate the term lacks.
    uint32_t foreignIn(std::u16string_view candidate) const {
        uint32_t foreign = 0;
        for (size_t base = 0; base < candidate.size(); base += wordBits) {
            const size_t count = std::min(wordBits, candidate.size() - base);
            foreign += static_cast<uint32_t>(count) - bitCount(units_.memberBits(candidate.data() + base, count));
        }
        return foreign;
    }

    // No distance is below this: the units of the candidate the term lacks
    // each cost an edit, and of the longer text at most the units the other
    // shares with it match.
    uint32_t lowerBound(size_t length, uint32_t foreign) const {
        const size_t shared = std::min(length - foreign, text_.size());
        return static_cast<uint32_t>(std::max(length, text_.size()) - shared);
    }

    uint32_t measure(std::u16string_view candidate, uint32_t below) const {
        if (text_.empty()) return static_cast<uint32_t>(candidate.size());
        if (!fitsWord_) return longTermDistance(candidate, text_, below - 1);
        return wordDistance(masks_, text_.size(), candidate, below - 1);
    }

    std::u16string text_;
    bool fitsWord_ = true;
    PatternMasks masks_;
    TermUnits units_;
};

// The smallest distance of a word of the last few folders kept, so that the
// records of one folder, which a walk lists together, split its words once.
// Records in stored order seldom share the folder of the record before, and
// copying every folder would cost more than measuring it: a folder is kept
// only when it looks like the one measured just before.
class RecentFolders {
public:
    void clear() {
        for (Entry& entry : entries_) entry.text.clear();
        lastMeasured_ = 0;
    }

    template <typename Measure>
    uint32_t distanceOf(std::u16string_view folder, Measure&& measure) {
        for (const Entry& entry : entries_) {
            // Folders kept side by side share their start: compared from the end.
            if (entry.text.size() == folder.size() && std::equal(folder.rbegin(), folder.rend(), entry.text.rbegin())) {
                return entry.distance;
            }
        }
        const uint32_t distance = measure(folder);
        const uint64_t seen = fingerprint(folder);
        if (seen == lastMeasured_) {
            Entry& entry = entries_[next_];
            next_ = (next_ + 1) % entries_.size();
            entry.text.assign(folder);
            entry.distance = distance;
        }
        lastMeasured_ = seen;
        return distance;
    }

private:
    struct Entry {
        std::u16string text;
        uint32_t distance = 0;
    };

    // Cheap, and often the same for different folders: it only decides what
    // is kept. folder is not empty.
    static uint64_t fingerprint(std::u16string_view folder) {
        const size_t size = folder.size();
        uint64_t units = size;
        for (const size_t at : {size / 4, size / 2, size * 3 / 4, size - 1}) units = units * 0x10001 + folder[at];
        return units | 1;  // never the cleared value
    }

    std::array<Entry, 4> entries_;
    size_t next_ = 0;
    uint64_t lastMeasured_ = 0;
};

struct FuzzyThreadState {
    FuzzyTerm term;
    RecentFolders folders;
    bool prepared = false;
    uint64_t stamp = 0;
};

FuzzyThreadState& stateFor(const SearchQuery& query) {
    FuzzyThreadState& state = perThread<FuzzyThreadState>();
    // A parsed term is known by its stamp: comparing a long term for every
    // record would cost as much as the term is long.
    const bool same = state.prepared && (query.fuzzyTermStamp != 0 ? state.stamp == query.fuzzyTermStamp
                                                                    : state.stamp == 0 && state.term.text() == query.fuzzyTerm);
    if (!same) {
        state.term.prepare(query.fuzzyTerm);
        state.folders.clear();
        state.prepared = true;
        state.stamp = query.fuzzyTermStamp;
    }
    return state;
}

// Whether the words of path are those of folder followed by those of name, so
// that a folder's distance can stand for its part of every path below it.
bool splitsAtName(std::u16string_view path, std::u16string_view name) {
    if (name.size() > path.size()) return false;
    const size_t folderSize = path.size() - name.size();
    if (name.data() != path.data() + folderSize && path.substr(folderSize) != name) return false;
    return folderSize == 0 || name.empty() || !isTokenUnit(path[folderSize - 1]) || !isTokenUnit(name.front());
}

}  // namespace

uint32_t boundedEditDistance(std::u16string_view a, std::u16string_view b, uint32_t limit) {
    if (equalsAsciiFolded(a, b)) return 0;
    // No distance exceeds the longer length; this keeps limit + 1 from wrapping.
    limit = static_cast<uint32_t>(std::min<size_t>(limit, std::max(a.size(), b.size())));
    if (lengthDifference(a, b) > limit) return limit + 1;
    if (a.empty() || b.empty()) return static_cast<uint32_t>(a.size() + b.size());
    const std::u16string_view shorter = a.size() <= b.size() ? a : b;
    const std::u16string_view longer = a.size() <= b.size() ? b : a;
    if (shorter.size() > wordBits) return bandDistance(a, b, limit);
    PatternMasks& masks = perThread<PatternMasks>();
    masks.build(shorter);
    return wordDistance(masks, shorter.size(), longer, limit);
}

bool fuzzyReadsWholePath(const SearchQuery& query) {
    return query.hasFuzzy && query.fuzzyTerm.find_first_of(u"\\/") != std::u16string_view::npos;
}

uint32_t fuzzyWordsDistance(std::u16string_view text, const SearchQuery& query) {
    const FuzzyTerm& term = stateFor(query).term;
    return term.wordsBelow(text, term.limit + 1);
}

int32_t fuzzyScore(std::u16string_view name, std::u16string_view path, const SearchQuery& query,
                   uint32_t* folderDistance) {
    if (!query.hasFuzzy) return 0;
    FuzzyThreadState& state = stateFor(query);
    const FuzzyTerm& term = state.term;
    uint32_t best = term.limit + 1;
    bool inName = false;
    // Only a strictly smaller distance counts, so the path's copies of the
    // name's words never undo inName.
    if (!name.empty()) {
        best = std::min(best, term.distanceBelow(name, best));
        best = term.wordsBelow(name, best);
        inName = best <= term.limit;
    }
    if (best > 0) {
        uint32_t inPath = best;
        if (folderDistance != nullptr && *folderDistance != unknownFolderDistance) {
            inPath = *folderDistance;
        } else if (splitsAtName(path, name)) {
            const std::u16string_view folder = path.substr(0, path.size() - name.size());
            if (!folder.empty()) {
                inPath = state.folders.distanceOf(
                    folder, [&](std::u16string_view text) { return term.wordsBelow(text, term.limit + 1); });
                if (folderDistance != nullptr) *folderDistance = inPath;
            }
        } else {
            inPath = term.wordsBelow(path, best);
        }
        if (inPath < best) {
            best = inPath;
            inName = false;
        }
    }
    if (term.comparesWholePath && !path.empty() && best > 0) {
        const uint32_t whole = term.distanceBelow(path, best);
        if (whole < best) {
            best = whole;
            inName = false;
        }
    }
    if (best > term.limit) return noMatch;
    return 420 - 110 * static_cast<int32_t>(best) + (inName ? 140 : 0);
}
