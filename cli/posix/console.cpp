#include "cli/console.h"

#include <readline/history.h>
#include <readline/readline.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/drive_setting.h"

namespace {

// The folder mappings of KESTRION_DRIVES as the engine reads them; an NTFS
// image has no folder to show.
std::vector<DriveSetting> driveMappings() {
    const char* setting = std::getenv("KESTRION_DRIVES");
    std::vector<DriveSetting> mappings = parseDriveSetting(setting ? setting : "");
    std::erase_if(mappings, [](const DriveSetting& mapping) { return mapping.ntfsImage; });
    return mappings;
}

}  // namespace

bool isTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

void prepareConsole() {}

std::vector<std::string> utf8Arguments(int argc, char** argv) { return {argv, argv + argc}; }

std::optional<std::string> readInputLine(const char* prompt) {
    if (prompt == nullptr) {
        std::string line;
        if (!std::getline(std::cin, line)) return std::nullopt;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }
    char* typed = readline(prompt);
    if (typed == nullptr) return std::nullopt;
    std::string line = typed;
    std::free(typed);
    if (!line.empty()) add_history(line.c_str());
    return line;
}

std::tm localTime(std::time_t seconds) {
    std::tm parts{};
    localtime_r(&seconds, &parts);
    return parts;
}

std::string displayPath(const std::string& enginePath) {
    if (enginePath.size() < 2 || enginePath[1] != ':') return enginePath;
    const char letter = asciiUpper(enginePath[0]);
    for (const DriveSetting& mapping : driveMappings()) {
        if (mapping.letter != letter) continue;
        std::string rest = enginePath.substr(2);
        for (char& c : rest) {
            if (c == '\\') c = '/';
        }
        if (rest.empty() || rest == "/") return mapping.folder;
        if (rest[0] != '/') rest.insert(rest.begin(), '/');
        return mapping.folder == "/" ? rest : mapping.folder + rest;
    }
    return enginePath;
}

std::string enginePathOf(const std::string& typedPath) {
    std::error_code error;
    std::string path = std::filesystem::absolute(typedPath, error).lexically_normal().string();
    if (error) return {};
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // The longest mapped folder that holds the path names its drive.
    const std::vector<DriveSetting> mappings = driveMappings();
    const DriveSetting* best = nullptr;
    for (const DriveSetting& mapping : mappings) {
        const std::string& folder = mapping.folder;
        const bool holds = folder == "/" || (path.compare(0, folder.size(), folder) == 0 &&
                                             (path.size() == folder.size() || path[folder.size()] == '/'));
        if (holds && (best == nullptr || folder.size() > best->folder.size())) best = &mapping;
    }
    if (best == nullptr) return {};
    std::string rest = best->folder == "/" ? path.substr(1) : path.substr(std::min(path.size(), best->folder.size() + 1));
    // A backslash inside a name would read as a separator in the engine's
    // form and name another file; the index never holds such names.
    if (rest.find('\\') != std::string::npos) return {};
    for (char& c : rest) {
        if (c == '/') c = '\\';
    }
    return std::string{static_cast<char>(best->letter), ':', '\\'} + rest;
}
