// The front end's command line: two options of the form --name=value, and the
// quoting that writes such a value back for a relaunched copy and for the Run
// entry. Texts are UTF-16.
#pragma once

#include <string>
#include <string_view>

// Finds name + "=" anywhere in the line (first occurrence, case-sensitive).
// A value in double quotes runs to the next quote, with \" standing for a
// quote; an unquoted value ends at the next blank. False when not present.
bool readOption(std::u16string_view commandLine, std::u16string_view name, std::u16string& value);

// Unchanged unless it holds a blank, tab or double quote; then quoted, with
// each double quote written as \" (backslashes are not doubled).
std::u16string quoteArgument(std::u16string_view text);

// " --query=<text>" and " --scope-folder=<folder>", each only when not empty,
// so the elevated copy opens where this one was.
std::u16string buildRelaunchParameters(std::u16string_view searchText, std::u16string_view scopeFolder);

// What start-up read from its command line; pending until the window took it.
struct CommandLineOptions {
    std::u16string query;
    std::u16string scopeFolder;
    bool pending = false;
};

CommandLineOptions readCommandLineOptions(std::u16string_view commandLine);
