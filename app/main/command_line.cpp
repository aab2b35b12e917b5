/*
 * Looks for options in one raw command line, without splitting it into arguments first, and
 * composes such options for a relaunch. readCommandLineOptions marks its result pending when
 * either option is present, even with an empty value.
 */
#include "app/main/command_line.h"

bool readOption(std::u16string_view commandLine, std::u16string_view name, std::u16string& value) {
    std::u16string key(name);
    key += u'=';
    // Cleared before the search, so a missing option leaves no old text behind.
    value.clear();
    const size_t at = commandLine.find(key);
    if (at == std::u16string_view::npos) return false;
    size_t i = at + key.size();
    if (i >= commandLine.size()) return true;
    if (commandLine[i] == u'"') {
        for (++i; i < commandLine.size() && commandLine[i] != u'"'; ++i) {
            // The backslash is skipped only before a quote, which is then added as text instead of
            // ending the value. Any other backslash, as in C:\a, stays.
            if (commandLine[i] == u'\\' && i + 1 < commandLine.size() && commandLine[i + 1] == u'"') ++i;
            value += commandLine[i];
        }
        return true;
    }
    const size_t end = commandLine.find(u' ', i);
    // For "--query=ab --x", i is 8 and end is 10, so two units are taken. Without a later blank
    // the rest of the line is the value.
    value = commandLine.substr(i, end == std::u16string_view::npos ? std::u16string_view::npos : end - i);
    return true;
}

std::u16string quoteArgument(std::u16string_view text) {
    if (text.find_first_of(u" \t\"") == std::u16string_view::npos) return std::u16string(text);
    std::u16string quoted = u"\"";
    for (char16_t unit : text) {
        if (unit == u'"') quoted += u'\\';
        quoted += unit;
    }
    quoted += u'"';
    return quoted;
}

std::u16string buildRelaunchParameters(std::u16string_view searchText, std::u16string_view scopeFolder) {
    std::u16string parameters;
    if (!searchText.empty()) parameters += u" --query=" + quoteArgument(searchText);
    if (!scopeFolder.empty()) parameters += u" --scope-folder=" + quoteArgument(scopeFolder);
    return parameters;
}

CommandLineOptions readCommandLineOptions(std::u16string_view commandLine) {
    CommandLineOptions options;
    if (readOption(commandLine, u"--query", options.query)) options.pending = true;
    if (readOption(commandLine, u"--scope-folder", options.scopeFolder)) options.pending = true;
    return options;
}
