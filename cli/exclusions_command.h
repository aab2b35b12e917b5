// kestrion exclusions: lists, adds to and removes from exclusions.txt in the
// engine's cache folder (the folders and names left out of the index), then
// loads the index so the change is in force.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/engine_session.h"

struct ExclusionsOptions {
    IndexRequest index;         // loaded after a change
    std::string action;         // "list", "add" or "remove"
    std::vector<std::string> patterns;
    bool quiet = false;
};

// The file's text with the patterns added at the end (those already listed
// left as they are) or their lines taken out; comments, blank lines and the
// order of the rest kept. changed lists the patterns acted on; missing, for
// a removal, those the text does not list.
struct ExclusionsEdit {
    std::string text;
    std::vector<std::string> changed;
    std::vector<std::string> missing;
};
ExclusionsEdit addExclusions(const std::string& text, const std::vector<std::string>& patterns);
ExclusionsEdit removeExclusions(const std::string& text, const std::vector<std::string>& patterns);

// Why a pattern cannot be one line of the file, empty when it can.
std::string exclusionPatternProblem(const std::string& pattern);

// The per-user cache folder's exclusions.txt, where the engine reads it.
std::optional<std::filesystem::path> exclusionsFile();

int runExclusions(const ExclusionsOptions& options);
