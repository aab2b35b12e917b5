// What the command-line host needs from the operating system beyond the
// engine: terminal checks, console set-up, line input with editing, local
// time, and the way between engine paths (C:\dir\name) and the paths the
// user types and sees. posix/ and win32/ hold the two sides.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

bool isTerminal(std::FILE* stream);

// UTF-8 output and escape sequences on consoles that need asking.
void prepareConsole();

// The program's arguments as UTF-8, whatever the system's code page.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// One line of input without its line break; nothing at end of input. With a
// prompt (a terminal), lines are edited and kept in the history.
std::optional<std::string> readInputLine(const char* prompt);

std::tm localTime(std::time_t seconds);

// The path as the user sees it: on Linux the drive letter is replaced by the
// folder KESTRION_DRIVES maps it to; on Windows the path is unchanged.
std::string displayPath(const std::string& enginePath);

// A path typed by the user, made absolute, in the engine's form; empty when
// no mapped drive holds it or (POSIX) a name in it holds a backslash.
std::string enginePathOf(const std::string& typedPath);
