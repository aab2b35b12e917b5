#include "engine/search/fuzzy_matching.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "engine/search/query_text.h"
#include "engine/search/word_tokens.h"

namespace {

constexpr size_t wordBits = 64;

size_t lengthDifference(std::u16string_view a, std::u16string_view b) {
    return a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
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

// The classic table restricted to the cells within limit of its diagonal
// (the others exceed limit anyway), for texts both longer than a word.
// Callers have rejected a length difference above limit.
uint32_t bandDistance(std::u16string_view a, std::u16string_view b, uint32_t limit) {
    const uint32_t over = limit + 1;
    thread_local std::vector<uint32_t> previous;
    thread_local std::vector<uint32_t> current;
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
    }

    // The distance of candidate when below `below` (at least 1), else some
    // value not below it. Cheap bounds first: the length difference, then the
    // units the term lacks, each of which costs one edit.
    uint32_t distanceBelow(std::u16string_view candidate, uint32_t below) const {
        if (lengthDifference(candidate, text_) >= below) return below;
        if (!fitsWord_) return longTermDistance(candidate, text_, below - 1);
        uint32_t foreign = 0;
        for (const char16_t unit : candidate) foreign += masks_.maskOf(unit) == 0;
        if (foreign >= below) return below;
        if (text_.empty()) return static_cast<uint32_t>(candidate.size());
        return wordDistance(masks_, text_.size(), candidate, below - 1);
    }

    // The smallest distance of a word of text when below `below`, else
    // `below`. Most words fail on their length alone.
    uint32_t wordsBelow(std::u16string_view text, uint32_t below) const {
        forEachToken(text, [&](std::u16string_view word) {
            if (lengthDifference(word, text_) < below) below = std::min(below, distanceBelow(word, below));
        });
        return below;
    }

private:
    std::u16string text_;
    bool fitsWord_ = true;
    PatternMasks masks_;
};

// The smallest distance of a word of the last few folders seen, so that the
// records of one folder, which indexers mostly list together, split its
// words once.
class RecentFolders {
public:
    void clear() {
        for (Entry& entry : entries_) entry.text.clear();
    }

    template <typename Measure>
    uint32_t distanceOf(std::u16string_view folder, Measure&& measure) {
        for (const Entry& entry : entries_) {
            if (entry.text.size() == folder.size() && entry.text == folder) return entry.distance;
        }
        Entry& entry = entries_[next_];
        next_ = (next_ + 1) % entries_.size();
        entry.text.assign(folder);
        entry.distance = measure(folder);
        return entry.distance;
    }

private:
    struct Entry {
        std::u16string text;
        uint32_t distance = 0;
    };
    std::array<Entry, 4> entries_;
    size_t next_ = 0;
};

struct FuzzyThreadState {
    FuzzyTerm term;
    RecentFolders folders;
    bool prepared = false;
};

FuzzyThreadState& stateFor(std::u16string_view term) {
    thread_local FuzzyThreadState state;
    if (!state.prepared || state.term.text() != term) {
        state.term.prepare(term);
        state.folders.clear();
        state.prepared = true;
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
    thread_local PatternMasks masks;
    masks.build(shorter);
    return wordDistance(masks, shorter.size(), longer, limit);
}

int32_t fuzzyScore(std::u16string_view name, std::u16string_view path, const SearchQuery& query) {
    if (!query.hasFuzzy) return 0;
    FuzzyThreadState& state = stateFor(query.fuzzyTerm);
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
        if (splitsAtName(path, name)) {
            const std::u16string_view folder = path.substr(0, path.size() - name.size());
            if (!folder.empty()) {
                inPath = state.folders.distanceOf(
                    folder, [&](std::u16string_view text) { return term.wordsBelow(text, term.limit + 1); });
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
