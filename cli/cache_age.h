// How old the engine's cache file of a request is, for a one-shot search
// that answers from it. The host finds the file where docs/internals.md says
// the engine keeps it (the per-user cache folder + Kestrion/Cache, on Linux
// in one of its drive-<hash> subfolders).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "cli/engine_session.h"

// The per-user cache base folder of this platform; nullopt when unset.
std::optional<std::filesystem::path> userCacheBaseFolder();

// "saved 5 minutes ago"; "of unknown age" when the file cannot be found.
std::string cacheAgeText(const IndexRequest& request);
