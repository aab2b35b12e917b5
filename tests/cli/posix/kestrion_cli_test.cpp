// The built command-line host, run as a user would on temp trees: drive T
// mapped to a temp folder, the cache in another.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/utf_text.h"
#include "engine/cache/cache_location.h"
#include "include/kestrion.h"
#include "tests/support/cache_folder.h"
#include "tests/support/temp_tree.h"

namespace fs = std::filesystem;

namespace {

// What one run of the program left behind. A status of -1 is no exit code: it stands until a run
// has ended, and run keeps it when the shell did not exit by itself.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Wraps text in single quotes, inside which the shell expands nothing. A quote in the text closes
// the string, adds an escaped quote and opens it again, so it's becomes 'it'\''s'. Arguments with
// spaces, parentheses, line breaks or raw bytes therefore reach the program unchanged.
std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Reads bytes as they are, so carriage returns and control characters survive for the comparisons.
// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Finds the program in the folder of the running test binary, so the two have to be built side by
// side. readlink adds no terminating zero, which is why the string is made from the returned
// length. On failure the length counts as 0 and the result is the bare relative name.
fs::path builtProgram() {
    char self[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    return fs::path(std::string(self, length > 0 ? static_cast<size_t>(length) : 0)).parent_path() / "kestrion";
}

// Each test gets a fixture of its own, so its drive and its cache start empty, while several runs
// inside one test share both. The cache tree also holds the files that carry stdin, stdout and
// stderr. It has to be declared before runtimeFolder, whose initial value is built from it.
class KestrionCli : public ::testing::Test {
protected:
    TempTree tree{u'T'};
    TempTree cache{u'Q'};
    // No service unless a test starts one: the folder does not exist.
    fs::path runtimeFolder = cache.nativePath("no-runtime");

    // onTerminal: stdout and stderr are a pseudo-terminal (through script(1)),
    // whose line ends come back as "\r\n" and are read as "\n".
    Outcome run(const std::vector<std::string>& arguments, const std::string& input = {}, bool onTerminal = false) {
        // Input goes through a file, so a run without input meets the end of the file at once and
        // cannot wait on the terminal of whoever runs the tests. The stream is a temporary that
        // closes at the end of its statement, before the command starts.
        const fs::path in = cache.nativePath("stdin.txt");
        std::ofstream(in, std::ios::binary) << input;
        std::string drives = "C=/;T=";
        drives += tree.nativePath().string();
        // The assignments stand in front of the command, so they hold for that one process and
        // leave the environment of the test alone. Variables not named here, such as
        // XDG_STATE_HOME, are inherited from the test.
        std::string command = "KESTRION_DRIVES=";
        command.append(shellQuoted(drives)).append(" XDG_CACHE_HOME=").append(shellQuoted(cache.nativePath("xdg").string()));
        command.append(" XDG_RUNTIME_DIR=").append(shellQuoted(runtimeFolder.string()));
        command.append(" NO_COLOR=1 ").append(shellQuoted(builtProgram().string()));
        for (const std::string& argument : arguments) command.append(" ").append(shellQuoted(argument));
        // script takes the command as one string and hands it to a shell, hence the second round
        // of quoting over text that is already quoted. The redirections are added afterwards and
        // so apply to script itself: what the program writes to either stream arrives in out.txt.
        // The -e option passes the program's exit status on.
        if (onTerminal) command = "script -qec " + shellQuoted(command) + " /dev/null";
        command.append(" <").append(shellQuoted(in.string()));
        command.append(" >").append(shellQuoted(cache.nativePath("out.txt").string()));
        command.append(" 2>").append(shellQuoted(cache.nativePath("err.txt").string()));
        const int raw = std::system(command.c_str());
        Outcome result;
        // system returns a wait status, not an exit code, so it has to be unpacked before a test
        // can compare it with 0, 1 or 2.
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = readAll(cache.nativePath("out.txt"));
        result.err = readAll(cache.nativePath("err.txt"));
        // Removes each carriage return, not just those before a line break, so a terminal run
        // cannot show whether the program printed one itself.
        if (onTerminal) std::erase(result.out, '\r');
        return result;
    }
};

// --json keeps every member of the engine's rows, in the engine's order and
// bytes, and adds the native path after the engine's path.
TEST_F(KestrionCli, SearchJsonIsTheEnginesRowsWithNativePaths) {
    tree.writeFile("foo.txt", "x");
    tree.writeFile("docs/food.md", "y");
    tree.writeFile("other.bin", "z");
    const Outcome result = run({"search", "--drive", "T", "--json", "--limit", "5", "name:foo"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The 26 characters are the length of the expected start, which pins both the best match and
    // the order of the first two members.
    EXPECT_EQ(result.out.substr(0, 26), "[{\"name\":\"foo.txt\",\"path\":");
    EXPECT_EQ(result.out.find("other.bin"), std::string::npos);
    EXPECT_NE(result.out.find("\"nativePath\":\"" + tree.nativePath("docs/food.md").string() + "\""),
              std::string::npos)
        << result.out;

    // The same query asked of the engine here, over the index the program cached.
    setenv("XDG_CACHE_HOME", cache.nativePath("xdg").c_str(), 1);
    // This reads the index that the run above saved, so it has to come after that run and needs
    // the same cache folder in the environment of this process.
    ASSERT_TRUE(zent_load_cached_index("T", true, false));
    // The open size and date ranges filter nothing, and the 5 repeats the --limit of the run; with
    // another limit the two answers could differ in length.
    char* answer = zent_search_files_json("name:foo", nullptr, 0, UINT64_MAX, INT64_MIN, INT64_MAX, 5, false, 0);
    ASSERT_NE(answer, nullptr);
    std::string withoutNative = result.out;
    // Cuts the added member out of each row until none is left. The searched text is 15 characters
    // long, so at + 15 is the first character of the path and the next quote ends it. This relies
    // on the temp paths holding no quote, since an escaped one would end the cut too early.
    for (size_t at; (at = withoutNative.find(",\"nativePath\":\"")) != std::string::npos;) {
        withoutNative.erase(at, withoutNative.find('"', at + 15) + 1 - at);
    }
    // Byte equality shows that the program changed nothing but the native paths and the final line
    // break. The engine's string is freed after this comparison because the comparison still reads
    // it.
    EXPECT_EQ(withoutNative, std::string(answer) + "\n");
    zent_free_string(answer);
    zent_unload_index();
    unsetenv("XDG_CACHE_HOME");
}

TEST_F(KestrionCli, DetailsShowReadableSizesDatesAndNativePaths) {
    tree.writeFile("report.txt", std::string(1536, 'r'));
    const Outcome result = run({"search", "--drive", "T", "--details", "report"});
    ASSERT_EQ(result.status, 0) << result.err;
    // 1536 bytes divided by 1024 is 1.5, so the size also shows that the unit counts in steps of
    // 1024 and keeps one decimal.
    EXPECT_NE(result.out.find("1.5 KB"), std::string::npos) << result.out;
    EXPECT_THAT(result.out, ::testing::ContainsRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}"));
    EXPECT_NE(result.out.find(tree.nativePath("report.txt").string()), std::string::npos) << result.out;
}

TEST_F(KestrionCli, ABadRegexIsAFailure) {
    tree.writeFile("a.txt");
    Outcome result = run({"search", "--drive", "T", "regex:(abc"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Invalid regex query."), std::string::npos) << result.err;
    // A second bad expression is reported too, a plain query after it is no failure.
    result = run({"--drive", "T"}, "RE:(abc\nre:[x\nnothing-like-this\n");
    // A session goes on after a bad expression and ends with 0 at the end of its input, whereas
    // the same mistake in a one-shot search above exits with 1. The exact text of stderr shows one
    // message for each bad line and none for the plain query.
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "kestrion: Invalid regex query.\nkestrion: Invalid regex query.\n");
    EXPECT_NE(result.out.find("No matches"), std::string::npos) << result.out;
    // 40000 characters are more than the 32768 of the limit. The expected status is 1, so the
    // length counts as a failed search and not as bad usage.
    result = run({"search", "--drive", "T", std::string(40000, 'a')});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("kestrion: The query is too long (the limit is 32 KiB).\n"), std::string::npos) << result.err;
}

TEST_F(KestrionCli, SortCaseAndQueryTermsReachTheEngine) {
    tree.writeFile("small.txt", "1");
    tree.writeFile("large.txt", std::string(5000, 'l'));
    tree.writeFile("Medium.txt", std::string(300, 'm'));
    tree.writeFile("docs/medium.md", std::string(200, 'd'));
    Outcome result = run({"search", "--drive", "T", "--sort", "size", "ext:txt"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Largest first is expected: 5000, 300 and 1 bytes. The file docs/medium.md stays out because
    // of ext:txt.
    const size_t large = result.out.find("large.txt");
    const size_t medium = result.out.find("Medium.txt");
    const size_t small = result.out.find("small.txt");
    // Asserting the last name is enough. A name that is missing gives npos, the largest value, and
    // would then fail one of the two comparisons that follow.
    ASSERT_NE(small, std::string::npos) << result.out;
    EXPECT_LT(large, medium);
    EXPECT_LT(medium, small);
    // Without -s the query would also fit docs/medium.md, which is there to tell the two
    // behaviours apart.
    result = run({"search", "--drive", "T", "-s", "Medium"});
    EXPECT_NE(result.out.find("Medium.txt"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("medium.md"), std::string::npos) << result.out;
    // 1k lies between the 300 bytes of Medium.txt and the 5000 of large.txt, so one of them passes
    // the size term. The second term leaves out what lies under docs.
    result = run({"search", "--drive", "T", "size:>1k", "!docs/"});
    EXPECT_NE(result.out.find("large.txt"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Medium.txt"), std::string::npos) << result.out;
    // An unreadable term fails with the engine's words; --help shows the terms.
    result = run({"search", "--drive", "T", "size:>abc"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("kestrion: Unknown size in size:>abc.\n"), std::string::npos) << result.err;
    result = run({"search", "--drive", "T", "!content:x", "a"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("kestrion: Cannot leave out what !content:x asks for.\n"), std::string::npos) << result.err;
    result = run({"search", "--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("sort:size"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("dm:thisweek"), std::string::npos) << result.out;
    // A wrong value for an option is bad usage and exits with 2, unlike the unreadable query terms
    // above, which the engine rejects and which exit with 1.
    EXPECT_EQ(run({"search", "--sort", "colour", "x"}).status, 2);
}

TEST_F(KestrionCli, BadArgumentsExitTwoWithAMessage) {
    // Each entry breaks one rule of the command line: a missing query, a number out of range or
    // not a number, an unknown unit, category or command, two options that exclude each other. The
    // dates test the calendar itself: month 13, 30 February, 29 February in a year that is no leap
    // year, 31 April, and offsets of 24 hours or more.
    const std::vector<std::vector<std::string>> cases = {
        {"search"},
        {"search", "--limit", "0", "x"},
        {"search", "--limit", "ten", "x"},
        {"search", "--min-size", "10Q", "x"},
        {"search", "--created-after", "2024-13-01", "x"},
        {"search", "--created-after", "2024-02-30", "x"},
        {"search", "--created-before", "2023-02-29", "x"},
        {"search", "--created-after", "2024-04-31T10:00Z", "x"},
        {"search", "--created-after", "2024-01-01T00:00+99:99", "x"},
        {"search", "--created-after", "2024-01-01T00:00-24:00", "x"},
        {"search", "--category", "colour", "x"},
        {"search", "--drive", "T", "--all-drives", "x"},
        {"duplicates", "--max-files", "1"},
        {"no-such-command"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        const Outcome result = run(arguments);
        // The arguments are printed with each check, since a failure inside the loop would
        // otherwise not tell which entry it belongs to.
        const std::string shown = ::testing::PrintToString(arguments);
        EXPECT_EQ(result.status, 2) << shown;
        EXPECT_FALSE(result.err.empty()) << shown;
    }
    // A leap day and the widest offsets are dates: accepted, and x matches
    // nothing (exit 1, not a usage error).
    const Outcome leap =
        run({"search", "--drive", "T", "--created-after", "2024-02-29", "--created-before", "2024-03-01T00:00+23:59", "x"});
    // Midnight on 1 March at offset +23:59 is 00:01 UTC on 29 February, so the bound is unusual
    // but valid. The tree holds no files in this test, hence no match.
    EXPECT_EQ(leap.status, 1) << leap.err;
    EXPECT_TRUE(leap.err.empty()) << leap.err;
}

TEST_F(KestrionCli, ScriptedInteractiveSearchPrintsRowsAndTiming) {
    tree.writeFile("report.pdf", "1");
    tree.writeFile("notes/report-2.txt", "2");
    const Outcome result = run({"--drive", "T"}, "report\n\nzzz-none\n");
    ASSERT_EQ(result.status, 0) << result.err;
    // A session row is the name, two spaces and the folder that holds the file, not the full path
    // that a one-shot search prints to a pipe.
    EXPECT_NE(result.out.find("report.pdf  " + tree.nativePath().string()), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("report-2.txt  " + tree.nativePath("notes").string()), std::string::npos);
    // The times and the record count differ from run to run, so the pattern fixes the words around
    // them and the 2 rows.
    EXPECT_THAT(result.out, ::testing::ContainsRegex("2 rows \\([0-9]+ records, search [0-9]+ ms, JSON [0-9]+ ms\\)"))
        << result.out;
    EXPECT_NE(result.out.find("No matches\n0 rows"), std::string::npos) << result.out;
    // Input that does not come from a terminal gets no prompt, which keeps the output usable in
    // scripts.
    EXPECT_EQ(result.out.find("kestrion>"), std::string::npos);
}

TEST_F(KestrionCli, IndexReportsRecordsAndTheCacheServesTheNextRun) {
    tree.writeFile("one.txt");
    tree.writeFile("two/three.txt");
    Outcome result = run({"index", "--drive", "T"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The pattern has to match the whole output, so an extra line would fail it. The count is left
    // open but may not be zero.
    EXPECT_THAT(result.out, ::testing::MatchesRegex("Indexed [1-9][0-9]* records in [0-9]+\\.[0-9]{2} s\n"))
        << result.out;
    EXPECT_EQ(result.err, "");
    result = run({"search", "--drive", "T", "three"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("three.txt"), std::string::npos) << result.out;
}

// A folder left out counts once: nothing below it is walked.
TEST_F(KestrionCli, IndexSaysHowManyNamesItLeftOut) {
    tree.writeFile("kept.txt");
    const std::string root = tree.nativePath().string();
    // The folder has to exist before the loop below puts inner.txt into it.
    fs::create_directory(root + "/bad\xfe");
    // On Linux a backslash is an ordinary character, so the second entry is one file in the root
    // and not a file in a folder docs. The bytes fe and ff cannot occur in UTF-8, so the other
    // names have no exact text form.
    for (const std::string name : {"bad\xfe/inner.txt", "docs\\thesis.txt", "photo\xff.jpg"}) {
        std::ofstream(root + "/" + name) << "x";
    }
    Outcome result = run({"index", "--drive", "T"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.rfind("Indexed ", 0), 0u) << result.out;
    // The three are the folder with the byte fe, the name with the backslash and the photo. The
    // file inside the folder adds nothing, otherwise the number would be 4.
    EXPECT_EQ(result.err, "Left out 3 names a path cannot carry (see README: Names left out).\n");
    // -q silences the note but leaves the outcome as it is.
    result = run({"index", "--drive", "T", "-q"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
}

TEST_F(KestrionCli, DuplicatesReportOneGroupForTwoCopies) {
    const std::string content(2 * 1024 * 1024, 'd');
    tree.writeFile("a/copy-1.bin", content);
    tree.writeFile("b/copy-2.bin", content);
    // Same size as the copies but other content, so a comparison by size alone would put three
    // files in the group.
    tree.writeFile("c/other.bin", std::string(2 * 1024 * 1024, 'e'));
    const Outcome result = run({"duplicates", "--drive", "T"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Reclaimable is what goes when one copy stays: (2 - 1) times 2.0 MB. Each path stands on an
    // indented line of its own.
    EXPECT_NE(result.out.find("2 copies of 2.0 MB, 2.0 MB reclaimable\n  " + tree.nativePath("a/copy-1.bin").string() +
                              "\n  " + tree.nativePath("b/copy-2.bin").string() + "\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("Total reclaimable: 2.0 MB in 1 group"), std::string::npos) << result.out;
}

TEST_F(KestrionCli, DrivesListTheMappedDrives) {
    const Outcome result = run({"drives"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("T:"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(tree.nativePath().string()), std::string::npos) << result.out;
    const Outcome json = run({"drives", "--json"});
    EXPECT_NE(json.out.find("\"letter\":\"T\""), std::string::npos) << json.out;
}

TEST_F(KestrionCli, DeleteAsksUnlessTold) {
    tree.writeFile("keep.txt", "k");
    tree.writeFile("drop.txt", "d");
    // Answering no is a valid outcome and exits with 0, so scripts have to look at the file and
    // not at the status to learn whether it was deleted.
    Outcome result = run({"delete", tree.nativePath("keep.txt").string()}, "n\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::exists(tree.nativePath("keep.txt")));
    result = run({"delete", "--yes", tree.nativePath("drop.txt").string()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(fs::exists(tree.nativePath("drop.txt")));
    // --yes leaves out the question, not the check that the file exists.
    result = run({"delete", "--yes", tree.nativePath("gone.txt").string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(result.err.empty());
}

// Names with control characters, bidirectional controls or line separators:
// escaped on a terminal, one row each, so none can recolour or move the
// terminal, pass for two rows or show its letters in another order
// (bidi\u202Egnp.ctl would read as bidiltc.png); in JSON on a terminal as
// \uXXXX escapes of the same names; exact when redirected.
TEST_F(KestrionCli, ControlCharactersInNamesAreEscapedOnATerminal) {
    // One row for each kind of character: the name as it is on disk and the two forms it may take.
    // Some literals are split in two because a hex escape takes in as many hex digits as follow:
    // without the split, the 2 after \x9b would become part of the escape.
    const struct {
        const char* name;
        const char* shown;
        // JSON demands escapes for the controls below 0x20. DEL and the characters above it are
        // allowed raw, so redirected output keeps their bytes.
        const char* json;  // redirected
    } cases[] = {
        {"esc\x1b[31mred.ctl", "esc\\x1b[31mred.ctl", "esc\\u001b[31mred.ctl"},
        {"start\x01.ctl", "start\\x01.ctl", "start\\u0001.ctl"},
        {"tab\there.ctl", "tab\\there.ctl", "tab\\there.ctl"},
        {"two\nlines.ctl", "two\\nlines.ctl", "two\\nlines.ctl"},
        {"c1\xc2\x9b" "2J.ctl", "c1\\u009b2J.ctl", "c1\xc2\x9b" "2J.ctl"},
        {"del\x7f.ctl", "del\\x7f.ctl", "del\x7f.ctl"},
        {"nel\xc2\x85.ctl", "nel\\u0085.ctl", "nel\xc2\x85.ctl"},
        {"osc\xc2\x9d" "0;t.ctl", "osc\\u009d0;t.ctl", "osc\xc2\x9d" "0;t.ctl"},
        {"bidi\xe2\x80\xaegnp.ctl", "bidi\\u202egnp.ctl", "bidi\xe2\x80\xaegnp.ctl"},
        {"isolate\xe2\x81\xa6x.ctl", "isolate\\u2066x.ctl", "isolate\xe2\x81\xa6x.ctl"},
        {"line\xe2\x80\xa8sep.ctl", "line\\u2028sep.ctl", "line\xe2\x80\xa8sep.ctl"},
    };
    const size_t count = std::size(cases);
    for (const auto& c : cases) tree.writeFile(c.name, "x");
    const std::string copy(2 * 1024 * 1024, 'c');
    // These names lack the letters ctl, so the searches below do not list them and the row count
    // stays that of the table. The literal is split before A and B because both are hex digits.
    tree.writeFile("dup\xe2\x80\xae" "A.bin", copy);
    tree.writeFile("dup\xe2\x80\xae" "B.bin", copy);
    ASSERT_EQ(run({"index", "--drive", "T"}).status, 0);  // no progress bar on the terminal below

    // Notes of a cache still catching up share the terminal (standard error).
    const auto withoutNotes = [](const std::string& text) {
        std::string kept;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            // getline drops the line break and the loop adds it again, so a last line without one
            // gains it. The counting of rows below relies on each kept line ending in a break.
            if (!line.starts_with("kestrion: answered")) kept += line + "\n";
        }
        return kept;
    };
    const std::string rows = withoutNotes(run({"search", "--drive", "T", "--limit", "50", "ctl"}, {}, true).out);
    const std::string onTerminal = withoutNotes(run({"search", "--drive", "T", "--json", "ctl"}, {}, true).out);
    const Outcome redirected = run({"search", "--drive", "T", "--json", "ctl"});
    EXPECT_EQ(redirected.status, 0) << redirected.err;

    // Each name has to take exactly one line. The file called two, line break, lines.ctl would add
    // a twelfth line to the expected 11 if its break came out raw.
    EXPECT_EQ(static_cast<size_t>(std::count(rows.begin(), rows.end(), '\n')), count) << rows;
    for (const std::string& shown : {rows, onTerminal}) {
        // The line break is absent from this list because the output itself uses it between rows;
        // the count above covers it for the rows.
        for (const char* raw : {"\x1b", "\x01", "\t", "\x7f", "\xc2\x85", "\xc2\x9b", "\xc2\x9d", "\xe2\x80\xae",
                                "\xe2\x81\xa6", "\xe2\x80\xa8"}) {
            EXPECT_EQ(shown.find(raw), std::string::npos) << shown;
        }
    }
    // duplicates --json shows its paths the same way.
    const std::string groups = run({"duplicates", "--drive", "T", "--json"}, {}, true).out;
    EXPECT_NE(groups.find("dup\\u202eA.bin"), std::string::npos) << groups;
    EXPECT_EQ(groups.find("\xe2\x80\xae"), std::string::npos) << groups;
    // On a terminal the JSON still reads as the exact names.
    const nlohmann::json parsed = nlohmann::json::parse(onTerminal, nullptr, false);
    // Parsing is told not to throw, so text that is no JSON gives a discarded value, which is not
    // an array and ends the test here with the text shown.
    ASSERT_TRUE(parsed.is_array()) << onTerminal;
    std::vector<std::string> names;
    for (const auto& row : parsed) names.push_back(row.value("name", ""));
    for (const auto& c : cases) {
        EXPECT_NE(rows.find(c.shown), std::string::npos) << c.shown << "\n" << rows;
        EXPECT_NE(redirected.out.find(c.json), std::string::npos) << c.json << "\n" << redirected.out;
        // Parsing has turned the escapes back into characters, so this compares with the bytes on
        // disk: a script that reads JSON from a terminal still gets names it can open.
        EXPECT_THAT(names, ::testing::Contains(std::string(c.name)));
    }
}

// On main these deleted the real docs/thesis.txt and the file named
// photo\uFFFD.jpg, and said "Deleted".
TEST_F(KestrionCli, DeleteRefusesNamesWithoutAnEnginePathAndTouchesNothing) {
    // These are the files a careless conversion would hit. Reading the backslash as a separator
    // turns docs\thesis.txt into docs/thesis.txt, and replacing the byte ff by U+FFFD, in UTF-8 ef
    // bf bd, turns the second decoy into the second file.
    tree.writeFile("docs/thesis.txt", "real");
    tree.writeFile("photo\xef\xbf\xbd.jpg", "other");
    const std::string root = tree.nativePath().string();
    for (const std::string name : {"docs\\thesis.txt", "photo\xff.jpg"}) {
        std::ofstream(root + "/" + name) << "decoy";
        const Outcome result = run({"delete", "--yes", root + "/" + name});
        EXPECT_EQ(result.status, 1) << name << ": " << result.out;
        EXPECT_EQ(result.out.find("Deleted"), std::string::npos) << result.out;
        EXPECT_FALSE(result.err.empty());
        // The decoy itself must stay as well: the request is refused as a whole.
        EXPECT_TRUE(fs::exists(root + "/" + name));
    }
    EXPECT_TRUE(fs::exists(tree.nativePath("docs/thesis.txt")));
    EXPECT_TRUE(fs::exists(root + "/photo\xef\xbf\xbd.jpg"));
}

}  // namespace

namespace {

TEST_F(KestrionCli, OneShotSearchSaysTheCacheAgeWhenAskedAndFreshCatchesUpFirst) {
    tree.writeFile("early.txt");
    Outcome result = run({"search", "--drive", "T", "early"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");  // built, not answered from a cache

    // Written after the first search has saved its index, so an answer from the cache cannot know
    // it. The two searches that follow still ask for early, which the cache does hold.
    tree.writeFile("late.txt");
    result = run({"search", "--drive", "T", "early"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");  // quiet on a pipe unless asked
    result = run({"--verbose", "search", "--drive", "T", "early"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.err, ::testing::StartsWith("kestrion: answered from the index cache saved ")) << result.err;

    result = run({"search", "--drive", "T", "--fresh", "late"});
    ASSERT_EQ(result.status, 0) << result.err;
    // --fresh has to find the new file, and with a current index there is no age to report, so
    // stderr is empty.
    EXPECT_EQ(result.out, tree.nativePath("late.txt").string() + "\n");
    EXPECT_EQ(result.err, "");
}

}  // namespace

namespace {

// Splits at the given end character. A last piece without that character still counts and no empty
// piece follows a final one, so "a\nb\n" and "a\nb" both give two lines. A test that cares about
// the final character has to compare the raw text.
std::vector<std::string> linesOf(const std::string& text, char end = '\n') {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line, end)) lines.push_back(line);
    return lines;
}

// A pipe gets one native path per match (NUL-ended with -0), every match,
// and nothing else: no notes on stderr, nothing on stdout and exit 1 when
// nothing matches. Options may stand before or after the command, filters
// need no query, lists repeat or take commas.
TEST_F(KestrionCli, PipeConventions) {
    tree.writeFile("report.txt", "r");
    tree.writeFile("notes/report-2.txt", "n");
    tree.writeFile("photo.jpg", "p");
    tree.writeFile("a.pdf", "a");
    ASSERT_EQ(run({"index", "--drive", "T"}).status, 0);
    const std::string report = tree.nativePath("report.txt").string();
    const std::string report2 = tree.nativePath("notes/report-2.txt").string();
    const std::string photo = tree.nativePath("photo.jpg").string();
    const std::string pdf = tree.nativePath("a.pdf").string();
    // Each case is compared with the complete output. The paths are joined with single NUL
    // characters, since a string literal holding a NUL would end there. In the case with three
    // categories and --ext jpg the categories add up while the extension narrows the result, which
    // leaves the photo.
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string out;
        // Set where two files match by extension alone and no query ranks them; there the test
        // checks the set of paths and not their order.
        bool anyOrder;
    } cases[] = {
        {{"search", "--drive", "T", "report"}, 0, report + "\n" + report2 + "\n", false},
        {{"--drive", "T", "search", "report", "-0"}, 0, report + '\0' + report2 + '\0', false},
        {{"search", "report", "--print0", "--drive", "T"}, 0, report + '\0' + report2 + '\0', false},
        {{"search", "--drive", "T", "--limit", "1", "report"}, 0, report + "\n", false},
        {{"--limit", "1", "search", "--drive", "T", "report"}, 0, report + "\n", false},
        {{"search", "--drive", "T", "nothing-like-this"}, 1, "", false},
        {{"search", "--drive", "T", "--ext", "jpg,pdf"}, 0, pdf + "\n" + photo + "\n", true},
        {{"search", "--drive", "T", "--ext", "jpg", "--ext", "pdf"}, 0, pdf + "\n" + photo + "\n", true},
        {{"search", "--drive", "T", "--ext", "jpg;pdf", "photo"}, 0, photo + "\n", false},
        {{"search", "--drive", "T", "--category", "image", "photo"}, 0, photo + "\n", false},
        {{"search", "--drive", "T", "--category", "image,other", "--category", "folder", "--ext", "jpg"},
         0, photo + "\n", false},
        {{"search", "--drive", "T", "--category", "video"}, 1, "", false},
    };
    for (const auto& c : cases) {
        const Outcome result = run(c.arguments);
        const std::string shown = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(result.status, c.status) << shown << result.err;
        EXPECT_EQ(result.err, "") << shown;
        if (c.anyOrder) {
            // Both sides are sorted, so the expected text may list its paths in whichever order
            // reads best.
            std::vector<std::string> got = linesOf(result.out), want = linesOf(c.out);
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
            EXPECT_EQ(got, want) << shown;
        } else {
            EXPECT_EQ(result.out, c.out) << shown;
        }
    }
    // JSON stays a JSON text when nothing matches.
    const Outcome none = run({"search", "--drive", "T", "--json", "nothing-like-this"});
    EXPECT_EQ(none.status, 1);
    // Plain output is empty when nothing matches, but a JSON reader would fail on empty input, so
    // an empty array is printed. The status is 1 in both forms.
    EXPECT_EQ(none.out, "[]\n");
    // A letter that stands for no folder says how to map it, in Linux words.
    const Outcome unmapped = run({"search", "--drive", "U", "report"});
    EXPECT_EQ(unmapped.status, 1);
    EXPECT_EQ(unmapped.out, "");
    EXPECT_EQ(unmapped.err,
              "kestrion: drive U is not mapped: set KESTRION_DRIVES (for example KESTRION_DRIVES='C=/;U=/mnt/data')\n");
}

// The engine answers at most 5000 rows a call; a pipe still gets every
// match once, and --limit bounds it.
TEST_F(KestrionCli, APipeGetsEveryMatchPastTheEnginesAnswer) {
    const int files = 5600;
    // Sizes run from 0 to 49 bytes, so 112 files share each size, and the names spread over four
    // folders. Gathering the answers in parts has many ties to get through without losing or
    // repeating a row.
    for (int i = 0; i < files; ++i) {
        std::string name(1, 'd');
        name.append(std::to_string(i % 4)).append("/item").append(std::to_string(i)).append(".dat");
        tree.writeFile(name, std::string(static_cast<size_t>(i % 50), 'x'));
    }
    tree.writeFile("other.txt", "o");
    ASSERT_EQ(run({"index", "--drive", "T"}).status, 0);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"search", "--drive", "T", "item"}, {"search", "--drive", "T", "--ext", "dat"}}) {
        const Outcome result = run(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        std::vector<std::string> lines = linesOf(result.out);
        std::sort(lines.begin(), lines.end());
        // The size is checked first because unique below rearranges the list. Both unique and
        // binary_search need the sorted order made just before.
        EXPECT_EQ(lines.size(), static_cast<size_t>(files)) << arguments.back();
        EXPECT_EQ(std::unique(lines.begin(), lines.end()), lines.end()) << "a path listed twice";
        // The last file made, 5599, lies in d3 because 5599 modulo 4 is 3.
        EXPECT_TRUE(std::binary_search(lines.begin(), lines.end(), tree.nativePath("d3/item5599.dat").string()));
    }
    // Folders of one name share category, size and time: their paths tell them apart.
    std::vector<std::string> folders;
    // 5100 folders with the same name, again more than one answer of the engine holds. Number 16,
    // for example, becomes f/2/16/same, since 16 modulo 7 is 2.
    for (int i = 0; i < 5100; ++i) {
        std::string folder = tree.nativePath("f").string();
        folder.append("/").append(std::to_string(i % 7)).append("/").append(std::to_string(i)).append("/same");
        fs::create_directories(folder);
        folders.push_back(folder);
    }
    std::sort(folders.begin(), folders.end());
    // The saved index is older than these folders, so it has to be built again before the search.
    ASSERT_EQ(run({"index", "--drive", "T"}).status, 0);
    const Outcome same = run({"search", "--drive", "T", "--category", "folder", "same"});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.err, "");
    std::vector<std::string> listed = linesOf(same.out);
    std::sort(listed.begin(), listed.end());
    // Comparing the full sorted lists finds a missing folder as well as one that is listed twice.
    EXPECT_EQ(listed, folders);

    // 5100 lies between the 5000 rows of one answer and the 5600 matches, so the limit has to hold
    // across more than one answer.
    const Outcome limited = run({"search", "--drive", "T", "--limit", "5100", "-0", "item"});
    EXPECT_EQ(linesOf(limited.out, '\0').size(), 5100u);
    const Outcome json = run({"search", "--drive", "T", "--json", "item"});
    const nlohmann::json rows = nlohmann::json::parse(json.out, nullptr, false);
    ASSERT_TRUE(rows.is_array());
    EXPECT_EQ(rows.size(), static_cast<size_t>(files));
}

// delete needs -r for a folder, as rm does, and says what goes with it.
TEST_F(KestrionCli, DeleteRefusesAFolderWithoutRecursive) {
    tree.writeFile("box/a.txt", "a");
    tree.writeFile("box/inner/b.txt", "b");
    const std::string box = tree.nativePath("box").string();
    // --yes answers the question but does not stand in for -r, so a script cannot remove a folder
    // by mistake.
    Outcome result = run({"delete", "--yes", box});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "kestrion: " + box + ": is a folder; delete -r removes it with everything in it\n");
    EXPECT_TRUE(fs::exists(tree.nativePath("box/inner/b.txt")));
    result = run({"delete", "-r", box}, "n\n");
    // The three entries are a.txt, the folder inner and b.txt in it; box itself is not counted.
    // The question goes to stderr, which keeps stdout free for results.
    EXPECT_EQ(result.err, "Delete folder " + box + " and the 3 entries in it? [y/N] ");
    EXPECT_TRUE(fs::exists(tree.nativePath("box/inner/b.txt")));
    result = run({"delete", "-r", "-y", box});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Deleted folder " + box + " and the 3 entries in it\n");
    EXPECT_FALSE(fs::exists(box));
}

// A plain search for bytes that knows nothing of the file's format. A missing file reads as empty
// and so holds nothing.
bool fileHolds(const fs::path& file, const std::string& bytes) {
    return readAll(file).find(bytes) != std::string::npos;
}

// Puts a zero byte after each character, so "ab" becomes 61 00 62 00. That is correct for ASCII
// alone. The braces matter: they make a string of the two listed characters, while parentheses
// would be read as a count and a character.
std::string utf16le(const std::string& ascii) {
    std::string units;
    for (const char c : ascii) units += std::string{c, '\0'};
    return units;
}

// Ctrl-C ends an interactive session with 130, and what the session learned
// from the disk is in the cache for the next run.
TEST_F(KestrionCli, InterruptSavesWhatTheSessionLearned) {
    tree.writeFile("early.txt");
    ASSERT_EQ(run({"index", "--drive", "T"}).status, 0);
    // The strings are made before the fork, which leaves the child with little to do before it
    // becomes the program.
    const std::string drives = "C=/;T=" + tree.nativePath().string();
    const std::string cacheHome = cache.nativePath("xdg").string();
    const std::string program = builtProgram().string();
    int input[2], output[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(pipe(output), 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(input[0], 0);
        dup2(output[1], 1);
        // A child that kept the writing end of its own input open would not see the end of that
        // input once the test closes its side.
        close(input[1]);
        close(output[0]);
        setenv("KESTRION_DRIVES", drives.c_str(), 1);
        setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
        execl(program.c_str(), program.c_str(), "--drive", "T", static_cast<char*>(nullptr));
        // Reached when execl fails. _exit ends the child without running the exit handlers or
        // flushing the buffers it copied from the test process.
        _exit(127);
    }
    // With the child's ends closed here, a read returns 0 if the program dies; an open writing end
    // in the test would make it wait forever.
    close(input[0]);
    close(output[1]);
    tree.writeFile("learned-late.txt");
    // Asks until the session has seen the new file (its watcher or its walk).
    std::string seen;
    // At most 200 rounds with a pause of 50 ms, so about ten seconds plus the time of the reads.
    // The output is collected in one string because a read may stop in the middle of a name.
    for (int round = 0; round < 200 && seen.find("learned-late.txt") == std::string::npos; ++round) {
        ASSERT_EQ(write(input[1], "learned\n", 8), 8);
        char buffer[4096];
        const ssize_t got = read(output[0], buffer, sizeof buffer);
        if (got > 0) seen.append(buffer, static_cast<size_t>(got));
        usleep(50 * 1000);
    }
    ASSERT_NE(seen.find("learned-late.txt"), std::string::npos) << seen;
    kill(child, SIGINT);
    int status = 0;
    // The input stays open until the program is gone, so the signal ends the session and not the
    // end of its input.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(input[1]);
    close(output[0]);
    ASSERT_TRUE(WIFEXITED(status));
    // 130 is 128 plus 2, the number of SIGINT. The check before it shows that the program exited
    // by itself instead of being killed, which leaves it the chance to save.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    bool saved = false;
    // Looks through each file in the cache, so the test depends on neither file names nor layout,
    // just on names being stored as UTF-16. The index saved at the start is older than the file,
    // so a hit comes from the session.
    for (const auto& entry : fs::recursive_directory_iterator(cacheHome)) {
        if (entry.is_regular_file() && fileHolds(entry.path(), utf16le("learned-late.txt"))) saved = true;
    }
    EXPECT_TRUE(saved) << "the cache misses what the session learned";
}

// The interactive history outlives the session, in the XDG state folder,
// readable only by the user, as is the cache the host creates.
TEST_F(KestrionCli, HistoryAndCacheAreKeptForTheUserAlone) {
    tree.writeFile("kept.txt");
    ASSERT_EQ(run({"index", "--drive", "T"}).status, 0);
    // run does not set this variable, so the program takes it from here. It is removed right after
    // the run to keep it out of later ones.
    setenv("XDG_STATE_HOME", cache.nativePath("state").c_str(), 1);
    const Outcome session = run({"--drive", "T"}, "kept\n", true);
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(session.status, 0) << session.out;
    const fs::path history = cache.nativePath("state/kestrion/history");
    EXPECT_TRUE(fileHolds(history, "kept")) << session.out;
    // Masking with all keeps the nine read, write and execute bits. The file has to be 0600, so
    // neither group nor others can read past queries.
    EXPECT_EQ(fs::status(history).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // Covers what lies below xdg: folders need the execute bit to be entered, hence 0700, and
    // files get 0600.
    for (const auto& entry : fs::recursive_directory_iterator(cache.nativePath("xdg"))) {
        const fs::perms allowed = entry.is_directory() ? fs::perms::owner_all
                                                       : fs::perms::owner_read | fs::perms::owner_write;
        EXPECT_EQ(fs::status(entry.path()).permissions() & fs::perms::all, allowed) << entry.path();
    }
}

}  // namespace

namespace {

// Returns an open descriptor that the caller has to close, or -1 when nothing listens at the path;
// the latter is how start notices that the service is not up yet.
int connectTo(const fs::path& socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds. The structure was zeroed, so the path
    // stays terminated, and a longer path would be cut.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends bytes on a connection of its own, ends its side, and reads the
// answer to its end.
std::string talk(const fs::path& socketPath, const std::string& request) {
    const int fd = connectTo(socketPath);
    if (fd < 0) return "(no connection)";
    // The service may answer and close before it has read a long request. Without MSG_NOSIGNAL the
    // write would then raise SIGPIPE and end the test program.
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    // Ends the request but leaves the reading side open. This is also how a request without a line
    // break reaches its end, which one of the cases below needs.
    shutdown(fd, SHUT_WR);
    std::string answer;
    char buffer[4096];
    for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(got));
    close(fd);
    return answer;
}

// Adds a running service to the fixture. Changing runtimeFolder is what connects the two: run
// passes it on as XDG_RUNTIME_DIR, so searches look for the socket in the folder where start lets
// the service make it.
class KestrionService : public KestrionCli {
protected:
    void SetUp() override {
        runtimeFolder = cache.nativePath("runtime");
        fs::create_directories(runtimeFolder);
        fs::permissions(runtimeFolder, fs::perms::owner_all);
        socketPath = runtimeFolder / "kestrion" / "service.sock";
    }
    // Stops a service that a test left running, for example after a failed assertion. Tests that
    // call stop themselves leave service at -1, so nothing is signalled twice.
    void TearDown() override {
        if (service > 0) stop();
    }

    // Starts `kestrion serve --drive T` and waits for its socket.
    void start(const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        const std::string drives = "C=/;T=" + tree.nativePath().string();
        const std::string program = builtProgram().string();
        const std::string cacheHome = cache.nativePath("xdg").string();
        const std::string err = cache.nativePath("service-err.txt").string();
        service = fork();
        if (service == 0) {
            // Truncated at each start, so the file shown on a failure holds the words of the
            // latest service and not of an earlier one.
            const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(errFd, 2);
            setenv("KESTRION_DRIVES", drives.c_str(), 1);
            setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", runtimeFolder.c_str(), 1);
            // Applied last, so a test can add variables or replace those set above.
            for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
            execl(program.c_str(), program.c_str(), "serve", "--drive", "T", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Connecting is the test for readiness, since a socket file may exist before anything
        // listens on it. 400 rounds of 25 ms give the service about ten seconds. The probe sends
        // nothing and closes, which the service has to put up with.
        for (int round = 0; round < 400; ++round) {
            if (const int fd = connectTo(socketPath); fd >= 0) {
                close(fd);
                return;
            }
            usleep(25 * 1000);
        }
        // FAIL leaves just this function; the calling test goes on, and its own checks then fail
        // too.
        FAIL() << "the service did not start: " << readAll(err);
    }
    // SIGTERM; the service's exit status.
    int stop() {
        kill(service, SIGTERM);
        int status = 0;
        waitpid(service, &status, 0);
        // Once waited for, the number may be given to another process, so it is forgotten here and
        // TearDown sends no signal to it.
        service = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // One line of JSON ended by a line break, with the filters wide open: sizes over the full
    // unsigned and dates over the full signed 64-bit range. A limit of 0 asks for the matches
    // without a bound. The query is inserted as it is, so it may not hold quotes or backslashes.
    std::string request(const std::string& query) const {
        return "{\"version\":1,\"drives\":\"C=/;T=" + tree.nativePath().string() +
               "\",\"drive\":\"T\",\"allDrives\":false,\"includeDirectories\":true,\"query\":\"" + query +
               "\",\"extensions\":\"\",\"minSize\":0,\"maxSize\":18446744073709551615,\"createdFrom\":"
               "-9223372036854775808,\"createdTo\":9223372036854775807,\"categoryMask\":0,\"details\":false,"
               "\"limit\":0}\n";
    }

    // Process number of the running service, or -1 when there is none. The fork in start also sets
    // it to 0 in the child.
    pid_t service = -1;
    fs::path socketPath;
};

// A running service answers one-shot searches, current with the disk; when
// it is gone the host answers from the cache and says so once.
TEST_F(KestrionService, AnswersCurrentSearchesAndTheHostFallsBackOnce) {
    tree.writeFile("early.txt");
    start();
    EXPECT_EQ(fs::status(socketPath).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    Outcome result = run({"search", "--drive", "T", "early"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, tree.nativePath("early.txt").string() + "\n");
    // Silence matters here: without the service this first search would print the note expected
    // further down, so an empty stderr shows that the service answered.
    EXPECT_EQ(result.err, "");
    tree.writeFile("arrived.txt");
    // The service learns of the file in its own time, so the search is repeated with a pause. The
    // previous output lacks the name, so at least one search is made.
    for (int round = 0; round < 200 && result.out.find("arrived.txt") == std::string::npos; ++round) {
        usleep(50 * 1000);
        result = run({"search", "--drive", "T", "arrived"});
    }
    EXPECT_EQ(result.out, tree.nativePath("arrived.txt").string() + "\n") << "the service does not follow the disk";
    // Paths travel NUL-ended: a name may hold a line break.
    tree.writeFile("two\nlines-late.txt");
    for (int round = 0; round < 200 && result.out.find("lines-late") == std::string::npos; ++round) {
        usleep(50 * 1000);
        result = run({"search", "--drive", "T", "-0", "lines-late"});
    }
    EXPECT_EQ(result.out, tree.nativePath("two\nlines-late.txt").string() + '\0');
    const Outcome json = run({"search", "--drive", "T", "--json", "early"});
    EXPECT_NE(json.out.find("\"nativePath\":\"" + tree.nativePath("early.txt").string() + "\""), std::string::npos)
        << json.out;

    // 143 is 128 plus 15, the number of SIGTERM: the service catches the signal and exits by
    // itself, which is when its socket file goes away too.
    EXPECT_EQ(stop(), 143);
    EXPECT_FALSE(fs::exists(socketPath));
    result = run({"search", "--drive", "T", "early"});
    EXPECT_EQ(result.out, tree.nativePath("early.txt").string() + "\n");
    EXPECT_THAT(result.err, ::testing::StartsWith("kestrion: no service runs (kestrion serve); answering from the "
                                                  "index cache"));
    // This is a new process, so the fact that the note was printed has to outlive the run that
    // printed it.
    result = run({"search", "--drive", "T", "early"});
    EXPECT_EQ(result.err, "");  // said once
}

// Another user is refused (the host then answers from its cache); a bad, a
// huge or an abandoned request costs only itself, and the service lives on.
TEST_F(KestrionService, RefusesOtherUsersAndSurvivesBadRequests) {
    tree.writeFile("early.txt");
    for (int i = 0; i < 3000; ++i) tree.writeFile("many/item" + std::to_string(i) + ".txt");
    // With the expected user set to another number, the test's own connections count as those of a
    // stranger. The probe in start still succeeds, since it connects without asking anything.
    start({{"KESTRION_SERVE_PEER_UID", std::to_string(getuid() + 1)}});
    EXPECT_THAT(talk(socketPath, request("early")),
                ::testing::HasSubstr("\"error\":\"ask elsewhere: the service answers its own user only\""));
    const Outcome refused = run({"search", "--drive", "T", "early"});
    EXPECT_EQ(refused.out, tree.nativePath("early.txt").string() + "\n");
    EXPECT_THAT(refused.err, ::testing::StartsWith("kestrion: the service answers its own user only;"));
    // The first service has to be gone before the next one starts, since both use the same socket
    // path.
    EXPECT_EQ(stop(), 143);

    start();
    // The second and third requests lack the same fields, so the version is checked before the
    // fields. The 100000 bytes pass the limit of 65536 without a line break, and the last request
    // is cut off by the end of the sending side.
    const struct {
        std::string request;
        std::string error;
    } bad[] = {
        {"not json\n", "The request is not a JSON object."},
        {"{\"version\":1}\n", "The request lacks a field or has one of the wrong type."},
        {"{\"version\":7}\n", "The request is of another protocol version."},
        {std::string(100000, 'x'), "The request is longer than 65536 bytes."},
        {"{\"version\":1", "The request ended before its line break."},
    };
    for (const auto& c : bad) {
        EXPECT_EQ(talk(socketPath, c.request), "{\"ok\":false,\"error\":\"" + c.error + "\"}\n")
            << c.request.substr(0, 40);
    }
    // A client that reads a little of a long answer and leaves.
    for (int round = 0; round < 3; ++round) {
        // Takes at most 16 bytes of an answer with 3000 rows and closes, so the service has to
        // cope with a client that vanishes while it still has rows to send.
        const int fd = connectTo(socketPath);
        ASSERT_GE(fd, 0);
        const std::string line = request("item");
        send(fd, line.data(), line.size(), MSG_NOSIGNAL);
        char buffer[16];
        EXPECT_GT(recv(fd, buffer, sizeof buffer, 0), 0);
        close(fd);
    }
    const std::string whole = talk(socketPath, request("item"));
    EXPECT_THAT(whole, ::testing::StartsWith("{\"ok\":true,\"rows\":3000,"));
    // One line for the header and one for each of the 3000 rows, which also shows that the clients
    // that left early took nothing from this answer.
    EXPECT_EQ(std::count(whole.begin(), whole.end(), '\n'), 3001);
    const Outcome alive = run({"search", "--drive", "T", "early"});
    EXPECT_EQ(alive.out, tree.nativePath("early.txt").string() + "\n");
    EXPECT_EQ(alive.err, "");
}

TEST_F(KestrionCli, AVanishedDriveFailsIndexAndFreshWithTheEnginesText) {
    tree.writeFile("kept.txt");
    ASSERT_EQ(run({"index", "--drive", "T"}).status, 0);
    // The suffix is added to the text of the path, so the folder moves to a sibling name and its
    // old path stops existing.
    const fs::path away = tree.nativePath().string() + ".away";
    fs::rename(tree.nativePath(), away);
    const Outcome indexed = run({"index", "--drive", "T"});
    const Outcome fresh = run({"search", "--drive", "T", "--fresh", "kept"});
    const Outcome cached = run({"search", "--drive", "T", "kept"});
    // Moved back before the first check, so a failing check cannot leave the folder away from the
    // place where the fixture expects it.
    fs::rename(away, tree.nativePath());
    for (const Outcome* failed : {&indexed, &fresh}) {
        EXPECT_EQ(failed->status, 1);
        // rfind from position 0 can match just at the start, so this asks for a message that
        // begins with these words.
        EXPECT_EQ(failed->err.rfind("kestrion: Drive T is offline;", 0), 0u) << failed->err;
        EXPECT_EQ(failed->out.find("Indexed"), std::string::npos) << failed->out;
        EXPECT_EQ(failed->out.find("No matches"), std::string::npos) << failed->out;
    }
    // Without --fresh the last index still answers.
    EXPECT_EQ(cached.status, 0) << cached.err;
    EXPECT_EQ(cached.out, tree.nativePath("kept.txt").string() + "\n");
}

TEST_F(KestrionCli, AFailedSaveFailsIndexOnStderr) {
    tree.writeFile("one.txt");
    ScopedEnvironment environment;
    // cacheFilePath runs in this process, so it needs the same cache folder that run gives the
    // program; otherwise the obstacle would be put in another place.
    environment.set(u"XDG_CACHE_HOME", utf8ToWide(cache.nativePath("xdg").string()));
    // The cache file's name is taken by a folder, so the save's rename fails.
    fs::create_directories(cacheFilePath(u'T', true, false) / "inside");
    const Outcome result = run({"index", "--drive", "T"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.rfind("kestrion: The index could not be saved to ", 0), 0u) << result.err;
}

// exclusions lists, adds and removes lines of the file, keeps its comments
// and order, refuses what cannot be one pattern without touching the file,
// and loads the index after a change, so the next search leaves an added
// folder's entries out and shows them again once it is removed.
TEST_F(KestrionCli, ExclusionsEditTheFileAndTheNextSearchFollowsIt) {
    tree.writeFile("node_modules/lib.js");
    tree.writeFile("src/app.js");
    const fs::path file = cache.nativePath("xdg") / "Kestrion" / "Cache" / "exclusions.txt";
    fs::create_directories(file.parent_path());
    // The last line has no line break on purpose: adding a pattern has to end it first, or the two
    // would merge into *.tmpnode_modules.
    std::ofstream(file, std::ios::binary) << "# mine\n*.tmp";
    const std::string both = tree.nativePath("node_modules/lib.js").string() + "\n" +
                             tree.nativePath("src/app.js").string() + "\n";
    const std::string appOnly = tree.nativePath("src/app.js").string() + "\n";
    // One command with what it prints and what it leaves behind. An empty outStart or errPart
    // checks nothing, because an empty text is found in whatever was printed.
    struct Step {
        std::vector<std::string> arguments;
        int status;
        std::string outStart;  // the start of stdout
        std::string errPart;   // a part of stderr
        // The whole file is compared after each step, refused ones included. Steps build on one
        // another, so their order matters.
        std::string fileAfter;
        std::string searchAfter;  // "js" on T, empty: not searched
    };
    // Letter case does not count: NODE_MODULES is found to be there already, and Node_Modules
    // removes the line as it was written. One bad pattern stops the whole command: ok is not added
    // beside the pattern with a line break, and node_modules stays when absent is not in the file.
    const Step steps[] = {
        {{"exclusions"}, 0, "*.tmp\n", "", "# mine\n*.tmp", ""},
        {{"--drive", "T", "exclusions", "add", "node_modules"}, 0, "Added node_modules to " + file.string(), "",
         "# mine\n*.tmp\nnode_modules\n", appOnly},
        {{"--drive", "T", "exclusions", "add", "NODE_MODULES"}, 0, "", "already in", "# mine\n*.tmp\nnode_modules\n",
         appOnly},
        {{"exclusions", "list"}, 0, "*.tmp\nnode_modules\n", "", "# mine\n*.tmp\nnode_modules\n", ""},
        {{"exclusions", "add", ""}, 2, "", "a pattern may not be empty", "# mine\n*.tmp\nnode_modules\n", ""},
        {{"exclusions", "add", "ok", "a\nb"}, 2, "", "a pattern is one line", "# mine\n*.tmp\nnode_modules\n", ""},
        {{"exclusions", "add", "#x"}, 2, "", "would be a comment", "# mine\n*.tmp\nnode_modules\n", ""},
        {{"exclusions", "remove", "node_modules", "absent"}, 1, "", "absent (nothing was changed)",
         "# mine\n*.tmp\nnode_modules\n", appOnly},
        {{"--drive", "T", "exclusions", "remove", "Node_Modules"}, 0, "Removed node_modules from ", "",
         "# mine\n*.tmp\n", both},
    };
    for (const Step& step : steps) {
        const Outcome result = run(step.arguments);
        SCOPED_TRACE(step.arguments.back());
        EXPECT_EQ(result.status, step.status) << result.err;
        EXPECT_EQ(result.out.substr(0, step.outStart.size()), step.outStart) << result.out;
        EXPECT_NE(result.err.find(step.errPart), std::string::npos) << result.err;
        // Picks the steps that really changed the file for drive T. Adding a pattern that is
        // already there also exits with 0, but its expected message on stderr keeps it out, since
        // no index has to be loaded.
        if (step.status == 0 && step.arguments[0] == "--drive" && step.errPart.empty()) {
            EXPECT_NE(result.out.find("T: with the change: "), std::string::npos) << result.out;
        }
        EXPECT_EQ(readAll(file), step.fileAfter);
        if (!step.searchAfter.empty()) {
            // Sorting by path fixes the order, node_modules before src, so the output can be
            // compared as a whole.
            EXPECT_EQ(run({"search", "--drive", "T", "--sort", "path", "js"}).out, step.searchAfter);
        }
    }
    // No temporary is left beside the file.
    for (const fs::directory_entry& entry : fs::directory_iterator(file.parent_path())) {
        EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos) << entry.path();
    }
}

}  // namespace
