/*
 * Decides whether one index record satisfies the parts of a search that lie beside its plain text:
 * size and time ranges, folder terms, case-sensitive texts, alternatives and exclusions. Folder
 * terms are settled once per folder when FolderVerdicts is built, so checking a record is mostly
 * an array lookup. The two ReadPath predicates and termsNeedDetails let a caller find out
 * beforehand which data the checks will touch. Scores carry a third state besides match and no
 * match, a regex that gave up, and this is passed on to the caller.
 */
#include "engine/search/record_terms.h"

#include <algorithm>

#include "engine/index/folder_match.h"
#include "engine/search/name_matching.h"
#include "engine/search/query_parser.h"
#include "platform/case_compare.h"

namespace {

// A piece with * or ? is handed to the wildcard matcher; any other piece matches as a plain
// substring, so an empty one is found in every text.
bool holdsWithCase(std::u16string_view text, std::u16string_view piece) {
    if (piece.find_first_of(u"*?") != std::u16string_view::npos) return wildcardMatchWithCase(text, piece);
    return text.find(piece) != std::u16string_view::npos;
}

// Fills memo for node and the ancestors it needs, from the nearest known one:
// value(node) = own(node) combined with value(parent). Iterative, as a
// folder tree may be deeper than a stack.
template <typename Value, typename Own, typename Combine>
void fillUp(const FolderTree& tree, std::vector<Value>& memo, std::vector<uint8_t>& known, uint32_t node,
            std::vector<uint32_t>& chain, Own own, Combine combine) {
    // The caller's buffer is cleared and reused, so a pass over all the folders doesn't allocate
    // for each one.
    chain.clear();
    for (uint32_t at = node; at != 0 && known[at] == 0; at = tree.parent[at]) chain.push_back(at);
    // The chain was collected child first, so it is walked backwards: a parent's value must be
    // ready before its child reads it. With folders 1 > 2 > 3 and nothing known, node 3 gives the
    // chain 3, 2, 1, filled as 1, 2, 3. Node 0 ends the climb, and its memo entry must already
    // hold the base value.
    for (size_t k = chain.size(); k-- > 0;) {
        const uint32_t at = chain[k];
        memo[at] = combine(own(at), memo[tree.parent[at]]);
        known[at] = 1;
    }
}

}  // namespace

bool detailsPass(const std::vector<DetailTerm>& terms, bool isDirectory, uint64_t size, int64_t createdUnix,
                 int64_t modifiedUnix) {
    for (const DetailTerm& term : terms) {
        bool inside = false;
        switch (term.field) {
            // A folder is never inside a size range, so it fails a plain size term and passes a
            // negated one. Both bounds are inclusive.
            case DetailField::Size: inside = !isDirectory && size >= term.sizeLow && size <= term.sizeHigh; break;
            case DetailField::Modified: inside = modifiedUnix >= term.timeLow && modifiedUnix <= term.timeHigh; break;
            case DetailField::Created: inside = createdUnix >= term.timeLow && createdUnix <= term.timeHigh; break;
        }
        // Equality covers both failures: outside the range of a plain term, or inside the range of
        // a negated one.
        if (inside == term.negated) return false;
    }
    return true;
}

bool termsNeedDetails(const SearchQuery& query) {
    const SortKey key = query.sort.key;
    // Sorting by one of these keys needs the values even when no term filters on them.
    return !query.details.empty() || key == SortKey::Size || key == SortKey::Modified || key == SortKey::Created ||
           key == SortKey::Changed;
}

// Both arguments are kept by reference and must outlive this object, as admits reads them again.
FolderVerdicts::FolderVerdicts(const InstalledIndex& index, const std::vector<FolderTerm>& terms)
    : index_(index), terms_(terms) {
    const FolderTree& tree = index.folders;
    const size_t nodes = tree.parent.size();
    // Folders start as passing and a term can only clear the flag, so the terms combine as AND and
    // no terms admit everything.
    passes_.assign(nodes, 1);
    std::vector<uint32_t> chain;
    for (const FolderTerm& term : terms) {
        if (term.kind == FolderTermKind::Depth) {
            anyDepth_ = true;
            continue;
        }
        const std::vector<std::u16string_view> components = pathParts(term.path);
        const auto own = [&](uint32_t node) {
            // Comparing lengths first spares most folders the comparison by components.
            return tree.pathLength[node] == term.path.size() && folderIsPath(tree, node, components);
        };
        std::vector<uint8_t> inside(nodes, 0);
        std::vector<uint8_t> known(nodes, 0);
        known[0] = 1;
        for (uint32_t node = 1; node < nodes; ++node) {
            if (term.kind == FolderTermKind::Parent) {
                inside[node] = own(node) ? 1 : 0;
            } else {
                // A folder is inside when it is the term's folder or its parent is inside. For
                // C:\a, the folder C: gets 0, C:\a gets 1, and C:\a\b gets 0 | 1 = 1.
                fillUp(tree, inside, known, node, chain, [&](uint32_t at) -> uint8_t { return own(at) ? 1 : 0; },
                       [](uint8_t mine, uint8_t parent) -> uint8_t { return mine | parent; });
            }
            if ((inside[node] != 0) == term.negated) passes_[node] = 0;
        }
        // An entry outside every folder (node 0) is in none.
        if (!term.negated) passes_[0] = 0;
    }
    if (anyDepth_) {
        depth_.assign(nodes, 0);
        std::vector<uint8_t> known(nodes, 0);
        known[0] = 1;
        for (uint32_t node = 1; node < nodes; ++node) {
            // Each folder adds one to its parent's depth: C: is 1 and C:\Users is 2.
            fillUp(tree, depth_, known, node, chain, [](uint32_t) { return 1u; },
                   [](uint32_t mine, uint32_t parent) { return mine + parent; });
        }
    }
}

bool FolderVerdicts::admits(size_t position) const {
    const uint32_t node = index_.folder[position];
    // A drive root (C:\ is the folder C: and an empty name) is in no folder.
    const bool root = index_.nameLength[position] == 0;
    bool folderPassed = passes_[node] != 0;
    // The stored verdict is about entries within the folder, so it can't serve for the drive root
    // itself. Being in no folder, the root fails a plain folder term and passes a negated one.
    if (root) {
        folderPassed = true;
        for (const FolderTerm& term : terms_) {
            if (term.kind != FolderTermKind::Depth && !term.negated) folderPassed = false;
        }
    }
    if (!folderPassed) return false;
    // depth_ stays empty without a depth term, so this return must come before it is read.
    if (!anyDepth_) return true;
    const uint32_t depth = node == 0 ? 0 : depth_[node] - (root ? 1 : 0);
    for (const FolderTerm& term : terms_) {
        if (term.kind != FolderTermKind::Depth) continue;
        if ((depth >= term.depthLow && depth <= term.depthHigh) == term.negated) return false;
    }
    return true;
}

// Every text must hold, each through any one of its pieces. A text without pieces fails, while an
// empty list passes.
bool caseTextsPass(const std::vector<CaseText>& texts, std::u16string_view name, std::u16string_view path) {
    for (const CaseText& text : texts) {
        const std::u16string_view searched = text.inPath ? path : name;
        const bool any = std::any_of(text.anyOf.begin(), text.anyOf.end(),
                                     [&](const std::u16string& piece) { return holdsWithCase(searched, piece); });
        if (!any) return false;
    }
    return true;
}

bool textTermsReadPath(const SearchQuery& query) {
    if (query.hasPath || query.hasRegex || query.hasFuzzy) return true;
    return std::any_of(query.alternatives.begin(), query.alternatives.end(),
                       [](const SearchQuery& alternative) { return alternative.hasPath; });
}

bool recordTermsReadPath(const SearchQuery& query) {
    const bool casePath = std::any_of(query.caseTexts.begin(), query.caseTexts.end(),
                                      [](const CaseText& text) { return text.inPath; });
    // An excluded term is a whole query with case texts and exclusions of its own, hence the
    // recursion.
    return casePath || std::any_of(query.excluded.begin(), query.excluded.end(), [](const SearchQuery& term) {
               return textTermsReadPath(term) || recordTermsReadPath(term);
           });
}

namespace {

int32_t scoreOne(std::u16string_view name, std::u16string_view path, size_t pathSize, bool isDirectory,
                 const SearchQuery& query, const CompiledRegex* expression) {
    if (query.hasPath || query.hasRegex || query.hasFuzzy) return scoreEntry(name, path, isDirectory, query, expression);
    // A name term reads only the path's length.
    return scoreWithPathPart(name, {}, pathSize, isDirectory, query, nullptr, 0);
}

}  // namespace

int32_t bestAlternativeScore(std::u16string_view name, std::u16string_view path, size_t pathSize, bool isDirectory,
                             const SearchQuery& query, const CompiledRegex* expression) {
    if (query.alternatives.empty()) return scoreOne(name, path, pathSize, isDirectory, query, expression);
    int32_t best = noMatch;
    for (const SearchQuery& alternative : query.alternatives) {
        const int32_t score = scoreOne(name, path, pathSize, isDirectory, alternative, expression);
        // Returned at once, even after an earlier choice matched, so that taking the maximum can't
        // hide that the matcher gave up.
        if (score == regexGaveUp) return score;
        best = std::max(best, score);
    }
    return best;
}

// Terms are tried in order, and the first one whose parts all match leaves the entry out. The
// parts of one term combine as AND, the terms as OR. expressions runs parallel to excluded and
// needs an element at every index used here.
Exclusion excludedBy(const std::vector<SearchQuery>& excluded, const std::vector<CompiledRegexPtr>& expressions,
                     std::u16string_view name, std::u16string_view path, size_t pathSize, bool isDirectory,
                     std::u16string_view extension) {
    for (size_t k = 0; k < excluded.size(); ++k) {
        const SearchQuery& term = excluded[k];
        if (!term.extensions.empty()) {
            const bool listed = isDirectory ? containsFolderKeyword(term.extensions)
                                            : term.extensions.contains(std::u16string(extension));
            if (!listed) continue;
        }
        // A term with no text part isn't scored, so one made of extensions alone can still exclude
        // an entry.
        if (term.hasName || term.hasPath || term.hasRegex || term.hasFuzzy) {
            const int32_t score = bestAlternativeScore(name, path, pathSize, isDirectory, term, expressions[k].get());
            // An undecided term ends the check, so the caller doesn't mistake the entry for one
            // that was kept.
            if (score == regexGaveUp) return Exclusion::GaveUp;
            if (score < 0) continue;
        }
        if (!caseTextsPass(term.caseTexts, name, path)) continue;
        return Exclusion::LeftOut;
    }
    return Exclusion::Kept;
}
