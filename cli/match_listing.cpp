#include "cli/match_listing.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <numeric>
#include <thread>
#include <unordered_set>

#include "base/ascii.h"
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

// The median of the rows' values, inside [low, high - 1], so that both
// halves [low, m] and [m + 1, high] are smaller than the whole.
template <typename T>
T splitPoint(const std::vector<MatchRow>& rows, T low, T high, T MatchRow::*field) {
    std::vector<T> values;
    values.reserve(rows.size());
    for (const MatchRow& row : rows) values.push_back(row.*field);
    T middle = std::midpoint(low, high);
    if (!values.empty()) {
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        middle = values[values.size() / 2];
    }
    return std::clamp(middle, low, static_cast<T>(high - 1));
}

void gather(const EngineQuery& query, Split split, bool keepObjects, Gathered& into);

// Asks for [low, m] and [m + 1, high] of one range of the query; false
// when the range holds one value only.
template <typename T>
bool splitRange(const EngineQuery& query, T EngineQuery::*low, T EngineQuery::*high, T MatchRow::*field,
                Split split, bool keepObjects, const std::vector<MatchRow>& answer, Gathered& into) {
    if (query.*low >= query.*high) return false;
    const T middle = splitPoint<T>(answer, query.*low, query.*high, field);
    EngineQuery lower = query, upper = query;
    lower.*high = middle;
    upper.*low = middle + 1;
    gather(lower, split, keepObjects, into);
    if (into.error.empty()) gather(upper, split, keepObjects, into);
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
    // One category, one size, one creation time: nothing left to split by.
    into.cannotTellApart = true;
    for (MatchRow& row : answer) into.rows.push_back(std::move(row));
}

void gather(const EngineQuery& query, Split split, bool keepObjects, Gathered& into) {
    EngineAnswer answer = askEngine(query, engineRowLimit, keepObjects);
    if (!answer.ok) {
        into.error = answer.error;
        return;
    }
    if (answer.rows.size() < engineRowLimit) {
        for (MatchRow& row : answer.rows) into.rows.push_back(std::move(row));
        return;
    }
    splitFurther(query, split, keepObjects, std::move(answer.rows), into);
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
    // A bad expression answers "[]" with the timing left at zeros and sets the
    // last error, which no search clears: a text left by an earlier query
    // counts only when this query has an expression too.
    const std::string errorAfter = lastEngineError();
    if (empty && errorAfter == "Invalid regex query." && answer.timing.inspected == 0 &&
        (errorBefore != errorAfter || hasExpressionTerm(query.query))) {
        answer.error = errorAfter;
        return answer;
    }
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
