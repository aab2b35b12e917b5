/*
 * Lists, adds and removes patterns in the exclusions.txt of the per-user cache folder, then brings
 * the index in line with the list. runExclusions reads the whole file and has addExclusions or
 * removeExclusions work out the new text in memory; replaceFile writes it only when something
 * changed and no pattern was missing, and applyChange follows. Comments, blank lines and the order
 * of the remaining lines survive an edit. Patterns are compared in the form that comparable gives
 * them, but stored and shown as typed, without outer blanks.
 */
#include "cli/exclusions_command.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>

#include "base/drive_letter.h"
#include "cli/cache_age.h"
#include "include/kestrion.h"

namespace {

// The line feed is left out, so isPatternLine and patternOf cut it off before trimming; the
// carriage return of a CRLF line end then goes with the trim.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string trimmed(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// A pattern as the engine compares it: slashes are backslashes, a path has
// no separator at the end, letter case does not count.
std::string comparable(const std::string& pattern) {
    std::string key = trimmed(pattern);
    // C:/Temp/ and c:\temp both end up as c:\temp. Only the letters A to Z are folded; other bytes
    // stay as they are.
    for (char& c : key) {
        if (c == '/') c = '\\';
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // A key without a separator is a plain name and skips this step; a lone backslash is kept, so
    // the key does not become empty.
    if (key.find('\\') != std::string::npos) {
        while (key.size() > 1 && key.back() == '\\') key.pop_back();
    }
    return key;
}

// The text's lines, each with its line end.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    // Each piece holds at least one character, which isPatternLine and patternOf rely on when they
    // call back(). A last line without a line end is kept that way.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

bool isPatternLine(const std::string& line) {
    const std::string content = trimmed(line.back() == '\n' ? line.substr(0, line.size() - 1) : line);
    return !content.empty() && content[0] != '#';
}

std::string patternOf(const std::string& line) {
    return trimmed(line.back() == '\n' ? line.substr(0, line.size() - 1) : line);
}

// The key must already be in comparable form; only the lines are converted here.
bool listed(const std::vector<std::string>& lines, const std::string& key) {
    for (const std::string& line : lines) {
        if (isPatternLine(line) && comparable(patternOf(line)) == key) return true;
    }
    return false;
}

std::string joined(const std::vector<std::string>& patterns) {
    std::string text;
    for (const std::string& pattern : patterns) text += (text.empty() ? "" : ", ") + pattern;
    return text;
}

// The whole file; nullopt when it exists but cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& file) {
    std::error_code error;
    // A file that does not exist yet reads as an empty list, which lets the first add create it.
    if (!std::filesystem::exists(file, error)) return error ? std::nullopt : std::optional<std::string>("");
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

// A temporary beside the file, renamed over it: a failed write leaves the
// old list whole.
bool replaceFile(const std::filesystem::path& file, const std::string& text, std::string& why) {
    std::error_code error;
    // The result is not tested here: without the folder, the write below fails and gives the
    // reason.
    std::filesystem::create_directories(file.parent_path(), error);
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // The temporary lies in the same folder because a rename cannot move a file to another file
    // system.
    std::filesystem::path temporary = file;
    temporary += ".new-" + std::to_string(stamp);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // Closing writes out what is still buffered, so an error that shows up only then, as on a
        // full disk, is caught by the test that follows.
        out.close();
        if (!out) {
            std::filesystem::remove(temporary, error);
            why = "cannot write " + temporary.string();
            return false;
        }
    }
    std::filesystem::rename(temporary, file, error);
    if (error) {
        why = "cannot replace " + file.string() + ": " + error.message();
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return true;
}

// The index loaded with the list now in force, and saved so (a removed
// pattern makes the engine drop its cache files, so this indexes afresh).
int applyChange(const IndexRequest& request) {
    // The list has already been replaced at this point, so a 1 returned from here does not mean
    // that the file is unchanged.
    if (!driveIsMapped(request)) return 1;
    bool fromCache = false;
    if (!openIndex(request, &fromCache)) return 1;
    // Read before the unload, while the index is still there to be counted.
    const long long records = static_cast<long long>(zent_indexed_file_count());
    unloadAndSave();
    const std::string scope = request.allDrives ? std::string("all drives") : std::string(1, static_cast<char>(normalizeDriveLetter(request.drive.c_str()))) + ":";
    std::cout << (fromCache ? "Loaded the index of " : "Indexed ") << scope << " with the change: " << records
              << " records\n";
    return 0;
}

}  // namespace

// Looks for line breaks in the untrimmed pattern, since trimming would take off a carriage return
// at the end. An empty result means that the pattern can be stored; addExclusions does not make
// these checks itself.
std::string exclusionPatternProblem(const std::string& pattern) {
    if (pattern.find_first_of("\n\r") != std::string::npos) return "a pattern is one line: " + pattern;
    const std::string content = trimmed(pattern);
    if (content.empty()) return "a pattern may not be empty";
    if (content[0] == '#') return "a pattern starting with # would be a comment: " + content;
    return {};
}

ExclusionsEdit addExclusions(const std::string& text, const std::vector<std::string>& patterns) {
    ExclusionsEdit edit{text, {}, {}};
    std::vector<std::string> lines = linesOf(text);
    // The first line decides the line end of what is added, so a CRLF file gets CRLF and an empty
    // one a plain line feed.
    const std::string lineEnd = !lines.empty() && lines[0].ends_with("\r\n") ? "\r\n" : "\n";
    for (const std::string& pattern : patterns) {
        const std::string content = trimmed(pattern);
        if (listed(lines, comparable(content))) continue;
        // A last line without a line end gets one first, or the new pattern would run on from it.
        if (!edit.text.empty() && edit.text.back() != '\n') edit.text += lineEnd;
        edit.text += content + lineEnd;
        // Split again so that a pattern repeated within one call, such as tmp and TMP, is added
        // once.
        lines = linesOf(edit.text);
        edit.changed.push_back(content);
    }
    return edit;
}

ExclusionsEdit removeExclusions(const std::string& text, const std::vector<std::string>& patterns) {
    ExclusionsEdit edit;
    std::vector<std::string> lines = linesOf(text);
    for (const std::string& pattern : patterns) {
        const std::string key = comparable(pattern);
        const auto found = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return isPatternLine(line) && comparable(patternOf(line)) == key;
        });
        if (found != lines.end()) edit.changed.push_back(patternOf(*found));
        else edit.missing.push_back(trimmed(pattern));
        // Takes out every line with this key, while edit.changed names just the first one as it
        // was spelled. Comment lines stay whatever they say.
        std::erase_if(lines, [&](const std::string& line) { return isPatternLine(line) && comparable(patternOf(line)) == key; });
    }
    for (const std::string& line : lines) edit.text += line;
    return edit;
}

std::optional<std::filesystem::path> exclusionsFile() {
    const std::optional<std::filesystem::path> base = userCacheBaseFolder();
    if (!base) return std::nullopt;
    return *base / "Kestrion" / "Cache" / "exclusions.txt";
}

int runExclusions(const ExclusionsOptions& options) {
    const std::optional<std::filesystem::path> file = exclusionsFile();
    if (!file) {
        reportError("no per-user cache folder to keep exclusions.txt in (set XDG_CACHE_HOME or HOME)");
        return 1;
    }
    const std::optional<std::string> text = readFile(*file);
    if (!text) {
        reportError("cannot read " + file->string());
        return 1;
    }
    if (options.action == "list") {
        for (const std::string& line : linesOf(*text)) {
            if (isPatternLine(line)) std::cout << patternOf(line) << '\n';
        }
        return 0;
    }
    const bool adding = options.action == "add";
    const ExclusionsEdit edit = adding ? addExclusions(*text, options.patterns) : removeExclusions(*text, options.patterns);
    // Only a removal fills edit.missing. One unknown pattern stops the whole edit before the file
    // is touched, so the other patterns stay listed too.
    if (!edit.missing.empty()) {
        reportError("not in " + file->string() + ": " + joined(edit.missing) + " (nothing was changed)");
        return 1;
    }
    if (edit.changed.empty()) {
        if (!options.quiet) std::fprintf(stderr, "kestrion: already in %s\n", file->string().c_str());
        return 0;
    }
    std::string why;
    if (!replaceFile(*file, edit.text, why)) {
        reportError(why + " (the list is unchanged)");
        return 1;
    }
    std::cout << (adding ? "Added " : "Removed ") << joined(edit.changed) << (adding ? " to " : " from ")
              << file->string() << '\n';
    return applyChange(options.index);
}
