#include "cli/match_listing.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <numeric>
#include <optional>
#include <thread>
#include <unordered_set>

#include "base/ascii.h"
#include "base/utf_text.h"
#include "cli/json_text.h"

using nlohmann::ordered_json;

namespace {

// "regex:" or "re:" in any letter case.
bool hasExpressionTerm(const std::string& query) {
    const std::string lower = asciiLower(query);
    return lower.find("regex:") != std::string::npos || lower.find("re:") != std::string::npos;
}

std::string lastEngineError() {
    const char* text = zent_last_error();
    return text != nullptr ? std::string(text) : std::string();
}

struct Gathered {
    std::vector<MatchRow> rows;
    std::string error;
    bool cannotTellApart = false;
};

enum class Split { Category, Size, Created };

// Asks for one part; the rows of a short answer (or of every answer, when
// whole is set) are kept and nothing is returned, else the full answer's
// rows for the caller to split.
std::optional<std::vector<MatchRow>> askPart(const EngineQuery& query, bool keepObjects, Gathered& into,
                                             bool whole = false) {
    EngineAnswer answer = askEngine(query, engineRowLimit, keepObjects);
    if (!answer.ok) {
        into.error = answer.error;
        return std::nullopt;
    }
    if (answer.rows.size() < engineRowLimit || whole) {
        for (MatchRow& row : answer.rows) into.rows.push_back(std::move(row));
        return std::nullopt;
    }
    return std::move(answer.rows);
}

// Parts a saturated range is split into: one call per part, so more parts
// mean fewer levels of calls that come back full again.
constexpr size_t splitParts = 4;

// Cuts at the quartiles of the rows' values, each inside [low, high - 1]
// and rising, so that the parts [low, c1], [c1 + 1, c2] ... [cn + 1, high]
// are each smaller than the whole; the middle of the range without rows.
template <typename T>
std::vector<T> splitPoints(const std::vector<MatchRow>& rows, T low, T high, T MatchRow::*field) {
    std::vector<T> values;
    values.reserve(rows.size());
    for (const MatchRow& row : rows) values.push_back(row.*field);
    std::sort(values.begin(), values.end());
    std::vector<T> cuts;
    for (size_t part = 1; part < splitParts && !values.empty(); ++part) {
        const T cut = std::clamp(values[part * values.size() / splitParts], low, static_cast<T>(high - 1));
        if (cuts.empty() || cut > cuts.back()) cuts.push_back(cut);
    }
    if (cuts.empty()) cuts.push_back(std::midpoint(low, high));
    return cuts;
}

// Splitting by path: an expression term that only a path can match (it
// needs a backslash, which a path always holds and a name never), one class
// of characters for each position from the start. The classes of one
// position cover every character; the engine folds case, so a letter's
// class holds both cases. Paths are unique, so this always ends. Queries
// with an expression of their own are not split this way.
constexpr size_t pathBucketCount = 26 + 10 + 2 + 5;
constexpr size_t longestPathPrefix = 1024;

std::string pathBucketClass(size_t bucket) {
    static const char* const others[] = {
        "[\\\\]",
        "[\\u0001-\\u002F\\u003A-\\u0040\\u005B\\u005D-\\u0060\\u007B-\\u007F]",
        "[\\u0080-\\u07FF]",
        "[\\u0800-\\u2FFF]",
        "[\\u3000-\\u9FFF]",
        "[\\uA000-\\uD7FF\\uE000-\\uFFFF]",
        "[^\\u0000-\\uFFFF]",
    };
    if (bucket < 26) return std::string{'[', static_cast<char>('a' + bucket), ']'};
    if (bucket < 36) return std::string{'[', static_cast<char>('0' + bucket - 26), ']'};
    return others[bucket - 36];
}

// The bucket of a path's character at a position (in code points); the
// count of buckets when the path is shorter.
size_t pathBucketAt(const std::string& path, size_t position) {
    const std::u16string units = utf8ToWide(path);
    size_t at = 0;
    for (size_t point = 0; point < position && at < units.size(); ++point) {
        at += (units[at] >= 0xD800 && units[at] < 0xDC00 && at + 1 < units.size()) ? 2 : 1;
    }
    if (at >= units.size()) return pathBucketCount;
    const char16_t unit = units[at];
    if (unit >= 'a' && unit <= 'z') return unit - 'a';
    if (unit >= 'A' && unit <= 'Z') return unit - 'A';
    if (unit >= '0' && unit <= '9') return 26 + (unit - '0');
    if (unit == '\\') return 36;
    if (unit < 0x80) return 37;
    if (unit < 0x800) return 38;
    if (unit < 0x3000) return 39;
    if (unit < 0xA000) return 40;
    if (unit < 0xD800 || unit >= 0xE000) return 41;
    return 42;
}

// Matches at the start of a path, never of a name.
constexpr const char* pathAnchor = "^(?=[^\\\\]*\\\\)";

EngineQuery withPattern(const EngineQuery& query, const std::string& pattern) {
    EngineQuery part = query;
    part.query += " regex:\"" + pattern + "\"";
    return part;
}

// The query with the path held to prefix, then one of the buckets (none:
// the path ends after the prefix).
EngineQuery withPathPattern(const EngineQuery& query, const std::string& prefix, const std::vector<size_t>& buckets) {
    std::string pattern = pathAnchor + prefix;
    if (buckets.empty()) {
        pattern += "$";
    } else {
        pattern += "(?:";
        for (size_t i = 0; i < buckets.size(); ++i) {
            if (i != 0) pattern += '|';
            pattern += pathBucketClass(buckets[i]);
        }
        pattern += ")";
    }
    return withPattern(query, pattern);
}

// How many positions from position on all rows share one bucket.
size_t sharedRun(const std::vector<MatchRow>& rows, size_t position) {
    size_t run = 0;
    while (!rows.empty() && position + run < longestPathPrefix) {
        const size_t bucket = pathBucketAt(rows.front().path, position + run);
        if (bucket == pathBucketCount) break;
        for (const MatchRow& row : rows) {
            if (pathBucketAt(row.path, position + run) != bucket) return run;
        }
        ++run;
    }
    return run;
}

void gatherPaths(const EngineQuery& base, const std::string& prefix, size_t position,
                 const std::vector<size_t>& buckets, bool keepObjects, Gathered& into);
void splitPaths(const EngineQuery& base, const std::string& prefix, size_t position,
                const std::vector<MatchRow>& answer, bool keepObjects, Gathered& into, bool jump = true);

// Rows of one pattern; a full answer is split below prefix at position.
void gatherPattern(const EngineQuery& base, const std::string& pattern, const std::string& prefix, size_t position,
                   bool jump, bool keepObjects, Gathered& into) {
    if (const auto full = askPart(withPattern(base, pattern), keepObjects, into)) {
        splitPaths(base, prefix, position, *full, keepObjects, into, jump);
    }
}

// The paths of a partition that starts with prefix. When the rows at hand
// share the next positions (a folder deep down), two calls: the paths that
// go on with that run, and those that do not. Else the path that ends
// there, and the buckets of the next position in groups of about a quarter
// of the rows at hand (buckets none of them uses go together).
void splitPaths(const EngineQuery& base, const std::string& prefix, size_t position,
                const std::vector<MatchRow>& answer, bool keepObjects, Gathered& into, bool jump) {
    if (position >= longestPathPrefix) {
        into.cannotTellApart = true;
        for (const MatchRow& row : answer) into.rows.push_back(row);
        return;
    }
    if (const size_t run = jump ? sharedRun(answer, position) : 0; run >= 2) {
        std::string shared;
        for (size_t step = 0; step < run; ++step) {
            shared += pathBucketClass(pathBucketAt(answer.front().path, position + step));
        }
        // The others may hold the run's paths again when they split: kept once.
        gatherPattern(base, pathAnchor + prefix + "(?!" + shared + ")", prefix, position, false, keepObjects, into);
        if (into.error.empty()) {
            gatherPattern(base, pathAnchor + prefix + shared, prefix + shared, position + run, true, keepObjects,
                          into);
        }
        return;
    }
    gatherPaths(base, prefix, position, {}, keepObjects, into);
    std::vector<size_t> seen(pathBucketCount + 1, 0);
    for (const MatchRow& row : answer) ++seen[pathBucketAt(row.path, position)];
    const size_t share = std::max<size_t>(1, answer.size() / splitParts);
    std::vector<size_t> group, unseen;
    size_t inGroup = 0;
    for (size_t bucket = 0; bucket < pathBucketCount && into.error.empty(); ++bucket) {
        if (seen[bucket] == 0) {
            unseen.push_back(bucket);
            continue;
        }
        if (!group.empty() && inGroup + seen[bucket] > share) {
            gatherPaths(base, prefix, position, group, keepObjects, into);
            group.clear();
            inGroup = 0;
        }
        group.push_back(bucket);
        inGroup += seen[bucket];
    }
    if (!group.empty() && into.error.empty()) gatherPaths(base, prefix, position, group, keepObjects, into);
    if (!unseen.empty() && into.error.empty()) gatherPaths(base, prefix, position, unseen, keepObjects, into);
}

void gatherPaths(const EngineQuery& base, const std::string& prefix, size_t position,
                 const std::vector<size_t>& buckets, bool keepObjects, Gathered& into) {
    const auto full = askPart(withPathPattern(base, prefix, buckets), keepObjects, into, buckets.empty());
    if (!full) return;
    if (buckets.size() > 1) {
        for (const size_t bucket : buckets) {
            if (into.error.empty()) gatherPaths(base, prefix, position, {bucket}, keepObjects, into);
        }
        return;
    }
    splitPaths(base, prefix + pathBucketClass(buckets.front()), position + 1, *full, keepObjects, into);
}

void gather(const EngineQuery& query, Split split, bool keepObjects, Gathered& into);

// Asks for the parts of one range of the query; false when the range holds
// one value only.
template <typename T>
bool splitRange(const EngineQuery& query, T EngineQuery::*low, T EngineQuery::*high, T MatchRow::*field,
                Split split, bool keepObjects, const std::vector<MatchRow>& answer, Gathered& into) {
    if (query.*low >= query.*high) return false;
    T from = query.*low;
    std::vector<T> cuts = splitPoints<T>(answer, query.*low, query.*high, field);
    cuts.push_back(query.*high);
    for (const T to : cuts) {
        if (!into.error.empty()) break;
        EngineQuery part = query;
        part.*low = from;
        part.*high = to;
        gather(part, split, keepObjects, into);
        if (to == query.*high) break;
        from = to + 1;
    }
    return true;
}

void splitFurther(const EngineQuery& query, Split split, bool keepObjects, std::vector<MatchRow>&& answer,
                  Gathered& into) {
    if (split == Split::Category) {
        const uint32_t mask = (query.categoryMask == 0 ? 0x7Fu : query.categoryMask) & 0x7Fu;
        if ((mask & (mask - 1)) == 0) return splitFurther(query, Split::Size, keepObjects, std::move(answer), into);
        for (uint32_t code = 0; code < 7 && into.error.empty(); ++code) {
            if ((mask & (1u << code)) == 0) continue;
            EngineQuery part = query;
            part.categoryMask = 1u << code;
            gather(part, Split::Size, keepObjects, into);
        }
        return;
    }
    if (split == Split::Size) {
        if (splitRange(query, &EngineQuery::minSize, &EngineQuery::maxSize, &MatchRow::size, split, keepObjects,
                       answer, into)) {
            return;
        }
        split = Split::Created;
    }
    if (split == Split::Created && splitRange(query, &EngineQuery::createdFrom, &EngineQuery::createdTo,
                                              &MatchRow::createdUnix, split, keepObjects, answer, into)) {
        return;
    }
    // One category, one size, one creation time: the paths tell them apart,
    // unless the query has an expression of its own.
    if (!hasExpressionTerm(query.query)) return splitPaths(query, "", 0, answer, keepObjects, into);
    into.cannotTellApart = true;
    for (MatchRow& row : answer) into.rows.push_back(std::move(row));
}

void gather(const EngineQuery& query, Split split, bool keepObjects, Gathered& into) {
    if (auto full = askPart(query, keepObjects, into)) splitFurther(query, split, keepObjects, std::move(*full), into);
}

}  // namespace

MatchRow rowFromObject(const ordered_json& object, bool keepObject) {
    MatchRow row;
    row.name = object.value("name", "");
    row.path = object.value("path", "");
    row.isDirectory = object.value("isDirectory", false);
    row.size = object.value("size", uint64_t{0});
    row.createdUnix = object.value("createdUnix", int64_t{0});
    row.modifiedUnix = object.value("modifiedUnix", int64_t{0});
    if (keepObject) row.object = withNativePaths(object);
    return row;
}

EngineAnswer askEngine(const EngineQuery& query, uint32_t limit, bool keepObjects) {
    EngineAnswer answer;
    const std::string errorBefore = lastEngineError();
    char* text = zent_search_files_json(query.query.c_str(), query.extensions.c_str(), query.minSize, query.maxSize,
                                        query.createdFrom, query.createdTo, limit, query.details, query.categoryMask);
    zent_get_last_search_timing(&answer.timing);
    if (text == nullptr) {
        const std::string error = lastEngineError();
        answer.error = error.empty() ? "Search failed." : error;
        return answer;
    }
    ordered_json parsed = ordered_json::parse(text, nullptr, false);
    const bool empty = std::string_view(text) == "[]";
    zent_free_string(text);
    // A refused search answers "[]" and says why in the last error, which the
    // next search that succeeds clears: a text that appeared, or the one the
    // search before was refused with, is this search's refusal. Any other
    // text (a live-update failure) stays from before and is no answer.
    static std::string lastRefusal;
    const std::string errorAfter = lastEngineError();
    if (empty && !errorAfter.empty() && (errorAfter != errorBefore || errorAfter == lastRefusal)) {
        lastRefusal = errorAfter;
        answer.error = errorAfter;
        return answer;
    }
    lastRefusal.clear();
    if (!parsed.is_array()) {
        answer.error = "The engine's answer could not be read.";
        return answer;
    }
    answer.rows.reserve(parsed.size());
    for (const ordered_json& object : parsed) {
        if (object.is_object()) answer.rows.push_back(rowFromObject(object, keepObjects));
    }
    answer.ok = true;
    return answer;
}

MatchListing listMatches(const EngineQuery& query, uint64_t limit, bool keepObjects) {
    const uint64_t wanted = limit == 0 ? UINT64_MAX : limit;
    MatchListing listing;
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const uint64_t revision = zent_index_revision();
        EngineAnswer first =
            askEngine(query, static_cast<uint32_t>(std::min<uint64_t>(wanted, engineRowLimit)), keepObjects);
        if (!first.ok) {
            listing.error = first.error;
            return listing;
        }
        listing.firstTiming = first.timing;
        listing.matched = first.timing.matched;
        listing.rows = std::move(first.rows);
        listing.ok = true;
        // One answer is one state of the index.
        if (listing.rows.size() < engineRowLimit || wanted <= engineRowLimit) return listing;
        // A cache load still catching up changes the index at every step:
        // the pages wait for it, and list the disk as it is.
        if (zent_is_indexing()) {
            while (zent_is_indexing()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }

        Gathered rest;
        splitFurther(query, Split::Category, keepObjects, {}, rest);
        if (!rest.error.empty()) {
            listing.ok = false;
            listing.error = rest.error;
            return listing;
        }
        std::unordered_set<std::string> listed;
        for (const MatchRow& row : listing.rows) listed.insert(row.path);
        std::erase_if(rest.rows, [&](const MatchRow& row) { return !listed.insert(row.path).second; });
        std::sort(rest.rows.begin(), rest.rows.end(),
                  [](const MatchRow& a, const MatchRow& b) { return a.path < b.path; });
        for (MatchRow& row : rest.rows) {
            if (listing.rows.size() >= wanted) break;
            listing.rows.push_back(std::move(row));
        }
        listing.cannotTellApart = rest.cannotTellApart;
        listing.indexChanged = zent_index_revision() != revision;
        if (!listing.indexChanged) return listing;
    }
    return listing;
}
