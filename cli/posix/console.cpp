#include "cli/console.h"

// libedit's readline interface (BSD licence), not GNU readline.
#include <editline/readline.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "base/ascii.h"
#include "base/drive_setting.h"

namespace {

// Every mapping of KESTRION_DRIVES, NTFS images included, read once: the
// host does not change its environment.
const std::vector<DriveSetting>& allMappings() {
    static const std::vector<DriveSetting> mappings = [] {
        const char* setting = std::getenv("KESTRION_DRIVES");
        return parseDriveSetting(setting ? setting : "");
    }();
    return mappings;
}

// The folder mappings as the engine reads them; an NTFS image has no folder
// to show.
const std::vector<DriveSetting>& driveMappings() {
    static const std::vector<DriveSetting> folders = [] {
        std::vector<DriveSetting> mappings = allMappings();
        std::erase_if(mappings, [](const DriveSetting& mapping) { return mapping.ntfsImage; });
        return mappings;
    }();
    return folders;
}

std::filesystem::path historyFile() {
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path base;
    if (state != nullptr && *state == '/') base = state;
    else if (home != nullptr && *home != '\0') base = std::filesystem::path(home) / ".local" / "state";
    else return {};
    return base / "kestrion" / "history";
}

// The terminal's settings at start, put back when an interrupt ends the
// program inside the line editor.
struct TerminalState {
    bool saved = false;
    termios settings{};
};

TerminalState& terminalState() {
    static TerminalState state;
    return state;
}

}  // namespace

bool isTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

void prepareProcess() { umask(077); }

void onInterrupt(void (*cleanup)()) {
    TerminalState& terminal = terminalState();
    terminal.saved = isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &terminal.settings) == 0;
    // Blocked here, before the engine starts a thread, the signals reach
    // only the thread that waits for them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals, cleanup] {
        int number = 0;
        if (sigwait(&signals, &number) != 0) return;
        if (terminalState().saved) tcsetattr(STDIN_FILENO, TCSANOW, &terminalState().settings);
        cleanup();
        _exit(128 + number);
    }).detach();
}

// Saved only by a session that loaded it: any other would write an empty
// list. Read by the interrupt's thread too.
std::atomic<bool> historyLoaded{false};

void loadHistory() {
    const std::filesystem::path file = historyFile();
    if (file.empty()) return;
    historyLoaded = true;
    stifle_history(1000);
    read_history(file.c_str());
}

void saveHistory() {
    const std::filesystem::path file = historyFile();
    if (file.empty() || !historyLoaded) return;
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    write_history(file.c_str());
}

std::vector<std::string> utf8Arguments(int argc, char** argv) { return {argv, argv + argc}; }

std::optional<std::string> readInputLine(const char* prompt) {
    if (prompt == nullptr) {
        std::string line;
        if (!std::getline(std::cin, line)) return std::nullopt;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }
    rl_catch_signals = 0;  // onInterrupt handles them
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
        if (mapping.letter != static_cast<char16_t>(letter)) continue;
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
    const std::vector<DriveSetting>& mappings = driveMappings();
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

std::string noEnginePathReason(const std::string& typedPath) {
    if (typedPath.find('\\') != std::string::npos) {
        return "a name with a backslash has no path in the index, which separates names with it";
    }
    return "on no mapped drive: set KESTRION_DRIVES to map its folder to a letter (C=/ when unset)";
}

std::filesystem::path fileSystemPath(const std::string& utf8Path) { return utf8Path; }

std::string unmappedDriveText(char16_t letter) {
    for (const DriveSetting& mapping : allMappings()) {
        if (mapping.letter == letter) return {};
    }
    const char name = static_cast<char>(letter);
    return std::string("drive ") + name + " is not mapped: set KESTRION_DRIVES (for example KESTRION_DRIVES='C=/;" +
           name + "=/mnt/data')";
}
