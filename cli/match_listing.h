// Every match of a search, however many: the engine answers at most 5000
// rows a call, so a longer listing asks again with the range split (by
// category, then size, then creation time) until each answer is whole, and
// holds the index revision over the calls so that a listing never mixes two
// states of the index. The first answer keeps the engine's order; the rows
// past it follow sorted by path.
#pragma once

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "include/kestrion.h"

// The engine's search arguments, less the row limit.
struct EngineQuery {
    std::string query;
    std::string extensions;  // the engine's list form, "pdf;docx"
    uint64_t minSize = 0;
    uint64_t maxSize = std::numeric_limits<uint64_t>::max();
    int64_t createdFrom = std::numeric_limits<int64_t>::min();
    int64_t createdTo = std::numeric_limits<int64_t>::max();
    uint32_t categoryMask = 0;
    bool details = false;
};

// The most rows one engine call answers.
constexpr uint32_t engineRowLimit = 5000;

// One row as the host keeps it: what it shows, and the engine's object as
// the engine wrote it.
struct MatchRow {
    std::string name;
    std::string path;  // engine form
    bool isDirectory = false;
    uint64_t size = 0;
    int64_t createdUnix = 0;
    int64_t modifiedUnix = 0;
    std::string object;  // the engine's object, with "nativePath" added; kept when asked
};

struct EngineAnswer {
    bool ok = false;
    std::string error;  // when not ok
    std::vector<MatchRow> rows;
    SearchTiming timing{};
};

// A row from one object of the engine's JSON.
MatchRow rowFromObject(const nlohmann::ordered_json& object, bool keepObject);

// One call of the engine: limit rows at most (1 to 5000); keepObjects keeps
// each row's JSON object.
EngineAnswer askEngine(const EngineQuery& query, uint32_t limit, bool keepObjects);

struct MatchListing {
    bool ok = false;
    std::string error;
    std::vector<MatchRow> rows;
    uint64_t matched = 0;           // matches the engine counted in its first answer
    bool indexChanged = false;      // the index kept changing while the rows were gathered
    bool cannotTellApart = false;   // more than 5000 rows share one category, size and time
    SearchTiming firstTiming{};
};

// Up to limit matches (0: every match).
MatchListing listMatches(const EngineQuery& query, uint64_t limit, bool keepObjects);
