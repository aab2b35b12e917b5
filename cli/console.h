// What the command-line host needs from the operating system beyond the
// engine: terminal checks, process and console set-up, line input with
// editing and its history, interrupts, local time, and the way between
// engine paths (C:\dir\name) and the paths the user types and sees.
// posix/ and win32/ hold the two sides.
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

bool isTerminal(std::FILE* stream);

// UTF-8 output and escape sequences on consoles that need asking; on Linux
// what the host creates (the engine's cache, the history) is the user's
// alone (folders 0700, files 0600).
void prepareProcess();

// On Ctrl-C (SIGINT) or SIGTERM: runs cleanup once, on a thread of its own,
// then ends the process with 128 + the signal's number. Called before any
// other thread starts.
void onInterrupt(void (*cleanup)());

// The program's arguments as UTF-8, whatever the system's code page.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// One line of input without its line break; nothing at end of input. With a
// prompt (a terminal), lines are edited and kept in the history.
std::optional<std::string> readInputLine(const char* prompt);

// The edited lines of earlier sessions ($XDG_STATE_HOME/kestrion/history on
// Linux); nothing on Windows, whose console keeps its own.
void loadHistory();
void saveHistory();

std::tm localTime(std::time_t seconds);

// The path as the user sees it: on Linux the drive letter is replaced by the
// folder KESTRION_DRIVES maps it to; on Windows the path is unchanged.
std::string displayPath(const std::string& enginePath);

// A path typed by the user, made absolute, in the engine's form; empty when
// no mapped drive holds it or (POSIX) a name in it holds a backslash.
std::string enginePathOf(const std::string& typedPath);

// Why enginePathOf found no engine path for a typed path.
std::string noEnginePathReason(const std::string& typedPath);

// A UTF-8 path as the file-system library takes it.
std::filesystem::path fileSystemPath(const std::string& utf8Path);

// Empty when the drive letter stands for a folder (Linux: KESTRION_DRIVES
// maps it), else the text that says how to map it.
std::string unmappedDriveText(char16_t letter);
