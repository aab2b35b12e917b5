// JSON as the engine writes it: compact, keys in their order, strings
// escaped by the engine's rule (only '"', '\' and C0 controls), so that a
// value read and written again keeps its bytes.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

void appendJsonString(std::string& out, std::string_view text);
void appendJson(std::string& out, const nlohmann::ordered_json& value);

// The engine's JSON with "nativePath" (the path as the system names it)
// added after every object's "path" member, where it differs.
std::string withNativePaths(const nlohmann::ordered_json& value);
