/*
 * Scores a plain path term for an entry by combining what is remembered about its folder with a
 * look at its name. The folder's findings are worked out the first time one of its entries is
 * scored, then pathTermPart queries a locator that reads them and the name. When a text might
 * straddle folder and name, the locator raises a flag and the caller has to score the whole path
 * instead. Scoring fills the findings and a scratch buffer, so one matcher must not serve two
 * threads at once.
 */
#include "engine/search/path_term_matcher.h"

#include "engine/search/name_matching.h"
#include "engine/search/word_tokens.h"
#include "platform/case_compare.h"

namespace {

// Compares only the first foldedText.size() units, so it works as a starts-with test; text must be
// at least that long.
bool equalFolded(std::u16string_view text, std::u16string_view foldedText) {
    const char16_t* table = upperCaseTable();
    for (size_t i = 0; i < foldedText.size(); ++i) {
        if (table[text[i]] != foldedText[i]) return false;
    }
    return true;
}

}  // namespace

// Finds a term's texts in an entry's path from what its folder knows and its
// name; asks for the whole path when a text may cross into the name.
class FolderNameLocator : public TermLocator {
public:
    // folderSize_ is copied here, so learnFolder must have run for the node before a locator is
    // built.
    FolderNameLocator(PathTermMatcher& matcher, uint32_t node, std::u16string_view name)
        : matcher_(matcher), node_(node), name_(name), folderSize_(matcher.folderSize_[node]) {}

    bool needsPath = false;

    std::optional<TermPlacement> locate(size_t index, std::u16string_view) override {
        const std::u16string& text = matcher_.texts_[index];
        const auto& known = matcher_.folders_[index][node_];
        const size_t pathSize = folderSize_ + name_.size();
        if (known.first >= 0) {
            // An occurrence inside the folder starts before any that crosses into the name, so it
            // is the path's first and the name need not be searched.
            const size_t q = static_cast<size_t>(known.first);
            const size_t end = q + text.size();
            const bool atEnd = end == pathSize;
            bool after = atEnd;
            if (!atEnd) after = end < folderSize_ ? known.separatorAfter : isWordSeparator(name_[0]);
            return TermPlacement{q == 0, atEnd, known.boundaryBefore, after};
        }
        // A start in the folder's tail: the name must go on with the rest.
        for (uint64_t bits = known.overlaps; bits != 0;) {
            // Highest bit first, which is the earliest start. For "src\main" after the folder
            // "c:\src\", k is 4 and the name must begin with the other 4 units, "main".
            const int k = 63 - __builtin_clzll(bits);
            bits &= ~(uint64_t{1} << k);
            const size_t rest = text.size() - static_cast<size_t>(k);
            if (rest <= name_.size() && equalFolded(name_, std::u16string_view(matcher_.folded_[index]).substr(k))) {
                needsPath = true;
                return std::nullopt;
            }
        }
        const size_t q = findIgnoreCase(name_, text);
        if (q == std::u16string_view::npos) return std::nullopt;
        const size_t end = q + text.size();
        const bool atEnd = end == name_.size();
        // The unit before a name is the folder's separator.
        return TermPlacement{false, atEnd, q == 0 || isWordSeparator(name_[q - 1]),
                             atEnd || isWordSeparator(name_[end])};
    }

private:
    PathTermMatcher& matcher_;
    uint32_t node_;
    std::u16string_view name_;
    size_t folderSize_;
};

bool PathTermMatcher::suits(const SearchQuery& query) {
    if (!query.hasPath || query.pathHasWildcard || query.hasRegex || query.hasFuzzy) return false;
    // An overlap is at most one unit shorter than its text, so 64 units need no bit above 63 in
    // overlaps.
    if (query.pathTerm.empty() || query.pathTerm.size() > 64) return false;
    for (const std::u16string& word : query.pathWords) {
        if (word.empty() || word.size() > 64) return false;
    }
    return true;
}

PathTermMatcher::PathTermMatcher(const SearchQuery& query, const InstalledIndex& index, EntryPaths& paths)
    : query_(query), index_(index), paths_(paths) {
    texts_.push_back(query.pathTerm);
    for (const std::u16string& word : query.pathWords) texts_.push_back(word);
    for (const std::u16string& text : texts_) folded_.push_back(upperCased(text));
    const size_t nodes = index.folders.parent.size();
    folders_.assign(texts_.size(), std::vector<InFolder>(nodes));
    folderSize_.assign(nodes, 0);
}

void PathTermMatcher::learnFolder(uint32_t node) {
    scratch_.assign(paths_.folderText(node));
    scratch_.push_back(u'\\');
    folderSize_[node] = static_cast<uint32_t>(scratch_.size());
    const std::u16string_view folder = scratch_;
    for (size_t t = 0; t < texts_.size(); ++t) {
        const std::u16string& text = texts_[t];
        InFolder& known = folders_[t][node];
        const size_t q = findIgnoreCase(folder, text);
        if (q != std::u16string_view::npos) {
            known.first = static_cast<int32_t>(q);
            known.boundaryBefore = q == 0 || isWordSeparator(folder[q - 1]);
            const size_t end = q + text.size();
            // Stays false when the text ends flush with the folder's backslash; locate then looks
            // at the name's first unit.
            known.separatorAfter = end < folder.size() && isWordSeparator(folder[end]);
            continue;
        }
        known.first = absent;
        // Several k can hold at once: for "\a\b" after "c:\a\", bits 3 and 1 are both set.
        for (size_t k = 1; k < text.size() && k <= folder.size(); ++k) {
            if (equalFolded(folder.substr(folder.size() - k), std::u16string_view(folded_[t]).substr(0, k))) {
                known.overlaps |= uint64_t{1} << k;
            }
        }
    }
}

bool PathTermMatcher::part(size_t position, int32_t& part, size_t& pathSize) {
    const uint32_t node = index_.folder[position];
    if (node == 0) return false;  // a path without a folder: read it whole
    // A folder's texts are all learned together, so the state of the first speaks for the rest.
    if (folders_[0][node].first == unknown) learnFolder(node);
    FolderNameLocator locator(*this, node, nameAt(index_, position));
    pathSize = folderSize_[node] + index_.nameLength[position];
    part = pathTermPart(locator, pathSize, query_);
    // After false, part and pathSize must not be used.
    return !locator.needsPath;
}
