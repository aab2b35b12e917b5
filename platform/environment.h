// The process environment: variables, the running executable, and the
// folders the system offers for per-user caches and temporary files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Value of a variable; nullopt when it is unset or empty.
std::optional<std::u16string> environmentVariable(std::u16string_view name);

// Sets a variable of this process, or removes it when value is nullopt.
void setEnvironmentVariable(std::u16string_view name, std::optional<std::u16string_view> value);

// Full path of the running executable (the host's, when the engine is loaded
// as a module); nullopt when the system cannot tell.
std::optional<std::filesystem::path> executablePath();

// The per-user folder for application caches: %LOCALAPPDATA% on Windows,
// $XDG_CACHE_HOME or else $HOME/.cache on POSIX; nullopt when the
// environment names none.
std::optional<std::filesystem::path> userCacheBase();

// The system's temporary folder; nullopt when there is none.
std::optional<std::filesystem::path> temporaryFolder();
