#include "engine/search/search_narrowing.h"

#include <mutex>
#include <string>
#include <tuple>

namespace {

// Whether each previous word lies within some next word: a name holding the
// longer word holds the shorter, ignoring case as the matcher does.
bool wordsNarrow(const std::vector<std::u16string>& previous, const std::vector<std::u16string>& next) {
    for (const std::u16string& word : previous) {
        bool within = false;
        for (const std::u16string& longer : next) within = within || longer.find(word) != std::u16string::npos;
        if (!within) return false;
    }
    return true;
}

// A plain term matches exactly the texts that hold all its words; a term
// with no words (wildcards) is not plain.
bool termNarrows(bool hadTerm, const std::vector<std::u16string>& previous, bool hasTerm,
                 const std::vector<std::u16string>& next) {
    if (!hadTerm) return true;
    return hasTerm && !previous.empty() && !next.empty() && wordsNarrow(previous, next);
}

struct LastMatches {
    std::mutex lock;
    bool kept = false;
    uint64_t revision = 0;
    std::string extensionList;  // what arguments.extensionList views
    SearchArguments arguments;  // without the query
    SearchQuery query;
    std::shared_ptr<const std::vector<uint32_t>> positions;
};

LastMatches& lastMatches() {
    static LastMatches last;
    return last;
}

// Everything a search is asked besides its query text and its limit.
auto filtersOf(const SearchArguments& a) {
    return std::tie(a.extensionList, a.minSize, a.maxSize, a.createdFrom, a.createdTo, a.fillDetails,
                    a.categoryMask);
}

}  // namespace

bool keepsMatches(const SearchQuery& query) {
    return (query.hasName || query.hasPath) && !query.nameHasWildcard && !query.pathHasWildcard && !query.hasRegex &&
           !query.hasFuzzy && !query.hasContent && !hasRecordTerms(query);
}

bool narrows(const SearchQuery& previous, const SearchQuery& next) {
    if (!keepsMatches(previous) || !keepsMatches(next) || previous.extensions != next.extensions) return false;
    return termNarrows(previous.hasName, previous.nameWords, next.hasName, next.nameWords) &&
           termNarrows(previous.hasPath, previous.pathWords, next.hasPath, next.pathWords);
}

std::shared_ptr<const std::vector<uint32_t>> narrowedCandidates(const SearchArguments& arguments,
                                                                const SearchQuery& query, uint64_t revision) {
    LastMatches& last = lastMatches();
    std::lock_guard guard(last.lock);
    if (!last.kept || last.revision != revision || filtersOf(last.arguments) != filtersOf(arguments) ||
        !narrows(last.query, query)) {
        return nullptr;
    }
    return last.positions;
}

void keepMatches(const SearchArguments& arguments, const SearchQuery& query, uint64_t revision,
                 std::vector<uint32_t> matches) {
    auto positions = std::make_shared<const std::vector<uint32_t>>(std::move(matches));
    LastMatches& last = lastMatches();
    std::lock_guard guard(last.lock);
    last.kept = true;
    last.revision = revision;
    last.extensionList = arguments.extensionList;
    last.arguments = arguments;
    last.arguments.query = {};
    last.arguments.extensionList = last.extensionList;
    last.query = query;
    last.positions = std::move(positions);
}

void forgetMatches() {
    LastMatches& last = lastMatches();
    std::lock_guard guard(last.lock);
    last.kept = false;
    last.positions.reset();
}
