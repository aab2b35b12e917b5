// The built command-line host, run as a user would on temp trees: drive T
// mapped to a temp folder, the cache in another.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/utf_text.h"
#include "engine/cache/cache_location.h"
#include "include/kestrion.h"
#include "tests/support/cache_folder.h"
#include "tests/support/temp_tree.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path builtProgram() {
    char self[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    return fs::path(std::string(self, length > 0 ? static_cast<size_t>(length) : 0)).parent_path() / "kestrion";
}

class KestrionCli : public ::testing::Test {
protected:
    TempTree tree{u'T'};
    TempTree cache{u'Q'};

    // onTerminal: stdout and stderr are a pseudo-terminal (through script(1)),
    // whose line ends come back as "\r\n" and are read as "\n".
    Outcome run(const std::vector<std::string>& arguments, const std::string& input = {}, bool onTerminal = false) {
        const fs::path in = cache.nativePath("stdin.txt");
        std::ofstream(in, std::ios::binary) << input;
        std::string drives = "C=/;T=";
        drives += tree.nativePath().string();
        std::string command = "KESTRION_DRIVES=";
        command.append(shellQuoted(drives)).append(" XDG_CACHE_HOME=").append(shellQuoted(cache.nativePath("xdg").string()));
        command.append(" NO_COLOR=1 ").append(shellQuoted(builtProgram().string()));
        for (const std::string& argument : arguments) command.append(" ").append(shellQuoted(argument));
        if (onTerminal) command = "script -qec " + shellQuoted(command) + " /dev/null";
        command.append(" <").append(shellQuoted(in.string()));
        command.append(" >").append(shellQuoted(cache.nativePath("out.txt").string()));
        command.append(" 2>").append(shellQuoted(cache.nativePath("err.txt").string()));
        const int raw = std::system(command.c_str());
        Outcome result;
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = readAll(cache.nativePath("out.txt"));
        result.err = readAll(cache.nativePath("err.txt"));
        if (onTerminal) std::erase(result.out, '\r');
        return result;
    }
};

TEST_F(KestrionCli, SearchPrintsTheEnginesJsonUnchanged) {
    tree.writeFile("foo.txt", "x");
    tree.writeFile("docs/food.md", "y");
    tree.writeFile("other.bin", "z");
    const Outcome result = run({"search", "--drive", "T", "--json", "--limit", "5", "name:foo"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.substr(0, 26), "[{\"name\":\"foo.txt\",\"path\":");
    EXPECT_EQ(result.out.find("other.bin"), std::string::npos);

    // The same query asked of the engine here, over the index the program cached.
    setenv("XDG_CACHE_HOME", cache.nativePath("xdg").c_str(), 1);
    ASSERT_TRUE(zent_load_cached_index("T", true, false));
    char* answer = zent_search_files_json("name:foo", nullptr, 0, UINT64_MAX, INT64_MIN, INT64_MAX, 5, false, 0);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(result.out, std::string(answer) + "\n");
    zent_free_string(answer);
    zent_unload_index();
    unsetenv("XDG_CACHE_HOME");
}

TEST_F(KestrionCli, DetailsShowReadableSizesDatesAndNativePaths) {
    tree.writeFile("report.txt", std::string(1536, 'r'));
    const Outcome result = run({"search", "--drive", "T", "--details", "report"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("1.5 KB"), std::string::npos) << result.out;
    EXPECT_THAT(result.out, ::testing::ContainsRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}"));
    EXPECT_NE(result.out.find(tree.nativePath("report.txt").string()), std::string::npos) << result.out;
}

TEST_F(KestrionCli, NoMatchIsNoFailureButABadRegexIs) {
    tree.writeFile("a.txt");
    Outcome result = run({"search", "--drive", "T", "nothing-like-this"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "No matches\n");
    result = run({"search", "--drive", "T", "regex:(abc"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Invalid regex query."), std::string::npos) << result.err;
    // The engine keeps that error text through later searches: a second bad
    // expression is still reported, a plain query after it is no failure.
    result = run({"--drive", "T"}, "RE:(abc\nre:[x\nnothing-like-this\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "kestrion: Invalid regex query.\nkestrion: Invalid regex query.\n");
    EXPECT_NE(result.out.find("No matches"), std::string::npos) << result.out;
}

TEST_F(KestrionCli, BadArgumentsExitTwoWithAMessage) {
    const std::vector<std::vector<std::string>> cases = {
        {"search"},
        {"search", "--limit", "0", "x"},
        {"search", "--limit", "ten", "x"},
        {"search", "--min-size", "10Q", "x"},
        {"search", "--created-after", "2024-13-01", "x"},
        {"search", "--category", "colour", "x"},
        {"search", "--drive", "T", "--all-drives", "x"},
        {"duplicates", "--max-files", "1"},
        {"no-such-command"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        const Outcome result = run(arguments);
        EXPECT_EQ(result.status, 2) << arguments.back();
        EXPECT_FALSE(result.err.empty()) << arguments.back();
    }
}

TEST_F(KestrionCli, ScriptedInteractiveSearchPrintsRowsAndTiming) {
    tree.writeFile("report.pdf", "1");
    tree.writeFile("notes/report-2.txt", "2");
    const Outcome result = run({"--drive", "T"}, "report\n\nzzz-none\n");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("report.pdf  " + tree.nativePath().string()), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("report-2.txt  " + tree.nativePath("notes").string()), std::string::npos);
    EXPECT_THAT(result.out, ::testing::ContainsRegex("2 rows \\([0-9]+ records, search [0-9]+ ms, JSON [0-9]+ ms\\)"))
        << result.out;
    EXPECT_NE(result.out.find("No matches\n0 rows"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("kestrion>"), std::string::npos);
}

TEST_F(KestrionCli, IndexReportsRecordsAndTheCacheServesTheNextRun) {
    tree.writeFile("one.txt");
    tree.writeFile("two/three.txt");
    Outcome result = run({"index", "--drive", "T"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.out, ::testing::MatchesRegex("Indexed [1-9][0-9]* records in [0-9]+\\.[0-9]{2} s\n"))
        << result.out;
    result = run({"search", "--drive", "T", "three"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("three.txt"), std::string::npos) << result.out;
}

TEST_F(KestrionCli, DuplicatesReportOneGroupForTwoCopies) {
    const std::string content(2 * 1024 * 1024, 'd');
    tree.writeFile("a/copy-1.bin", content);
    tree.writeFile("b/copy-2.bin", content);
    tree.writeFile("c/other.bin", std::string(2 * 1024 * 1024, 'e'));
    const Outcome result = run({"duplicates", "--drive", "T"});
    ASSERT_EQ(result.status, 0) << result.err;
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
    Outcome result = run({"delete", tree.nativePath("keep.txt").string()}, "n\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::exists(tree.nativePath("keep.txt")));
    result = run({"delete", "--yes", tree.nativePath("drop.txt").string()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(fs::exists(tree.nativePath("drop.txt")));
    result = run({"delete", "--yes", tree.nativePath("gone.txt").string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(result.err.empty());
}

// Names with control characters: escaped on a terminal, one row each, so
// none can recolour or move the terminal or pass for two rows; exact in JSON.
TEST_F(KestrionCli, ControlCharactersInNamesAreEscapedOnATerminal) {
    const struct {
        const char* name;
        const char* shown;
        const char* json;
    } cases[] = {
        {"esc\x1b[31mred.ctl", "esc\\x1b[31mred.ctl", "esc\\u001b[31mred.ctl"},
        {"start\x01.ctl", "start\\x01.ctl", "start\\u0001.ctl"},
        {"tab\there.ctl", "tab\\there.ctl", "tab\\there.ctl"},
        {"two\nlines.ctl", "two\\nlines.ctl", "two\\nlines.ctl"},
        {"c1\xc2\x9b" "2J.ctl", "c1\\u009b2J.ctl", "c1\xc2\x9b" "2J.ctl"},
    };
    for (const auto& c : cases) tree.writeFile(c.name, "x");
    ASSERT_EQ(run({"index", "--drive", "T"}).status, 0);  // no progress bar on the terminal below

    const Outcome shown = run({"search", "--drive", "T", "--limit", "50", "ctl"}, {}, true);
    EXPECT_EQ(shown.status, 0) << shown.out;
    // The terminal also shows the cache-age note (standard error); one row per name besides it.
    const size_t note = shown.out.find("kestrion: answered from the index cache");
    EXPECT_NE(note, std::string::npos) << shown.out;
    const std::string rows = note == std::string::npos ? shown.out : shown.out.substr(0, note) + shown.out.substr(shown.out.find('\n', note) + 1);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 5) << shown.out;
    EXPECT_EQ(shown.out.find('\x1b'), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find('\x01'), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find('\t'), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find("\xc2\x9b"), std::string::npos) << shown.out;

    const Outcome json = run({"search", "--drive", "T", "--json", "--limit", "50", "ctl"});
    EXPECT_EQ(json.status, 0) << json.err;
    for (const auto& c : cases) {
        EXPECT_NE(shown.out.find(c.shown), std::string::npos) << c.shown << "\n" << shown.out;
        EXPECT_NE(json.out.find(c.json), std::string::npos) << c.json << "\n" << json.out;
    }
}

// On main these deleted the real docs/thesis.txt and the file named
// photo\uFFFD.jpg, and said "Deleted".
TEST_F(KestrionCli, DeleteRefusesNamesWithoutAnEnginePathAndTouchesNothing) {
    tree.writeFile("docs/thesis.txt", "real");
    tree.writeFile("photo\xef\xbf\xbd.jpg", "other");
    const std::string root = tree.nativePath().string();
    for (const std::string name : {"docs\\thesis.txt", "photo\xff.jpg"}) {
        std::ofstream(root + "/" + name) << "decoy";
        const Outcome result = run({"delete", "--yes", root + "/" + name});
        EXPECT_EQ(result.status, 1) << name << ": " << result.out;
        EXPECT_EQ(result.out.find("Deleted"), std::string::npos) << result.out;
        EXPECT_FALSE(result.err.empty());
        EXPECT_TRUE(fs::exists(root + "/" + name));
    }
    EXPECT_TRUE(fs::exists(tree.nativePath("docs/thesis.txt")));
    EXPECT_TRUE(fs::exists(root + "/photo\xef\xbf\xbd.jpg"));
}

}  // namespace

namespace {

TEST_F(KestrionCli, OneShotSearchSaysTheCacheAgeAndFreshCatchesUpFirst) {
    tree.writeFile("early.txt");
    Outcome result = run({"search", "--drive", "T", "early"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");  // built, not answered from a cache

    tree.writeFile("late.txt");
    result = run({"search", "--drive", "T", "early"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.err, ::testing::MatchesRegex(
                                "kestrion: answered from the index cache saved [0-9]+ seconds? ago; --fresh looks at "
                                "the disk first\n"));

    result = run({"search", "--drive", "T", "--fresh", "late"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.rfind("late.txt", 0), 0u) << result.out;
    EXPECT_EQ(result.err.find("answered from the index cache"), std::string::npos) << result.err;
}

TEST_F(KestrionCli, AVanishedDriveFailsIndexAndFreshWithTheEnginesText) {
    tree.writeFile("kept.txt");
    ASSERT_EQ(run({"index", "--drive", "T"}).status, 0);
    const fs::path away = tree.nativePath().string() + ".away";
    fs::rename(tree.nativePath(), away);
    const Outcome indexed = run({"index", "--drive", "T"});
    const Outcome fresh = run({"search", "--drive", "T", "--fresh", "kept"});
    const Outcome cached = run({"search", "--drive", "T", "kept"});
    fs::rename(away, tree.nativePath());
    for (const Outcome* failed : {&indexed, &fresh}) {
        EXPECT_EQ(failed->status, 1);
        EXPECT_EQ(failed->err.rfind("kestrion: Drive T is offline;", 0), 0u) << failed->err;
        EXPECT_EQ(failed->out.find("Indexed"), std::string::npos) << failed->out;
        EXPECT_EQ(failed->out.find("No matches"), std::string::npos) << failed->out;
    }
    // Without --fresh the last index still answers.
    EXPECT_EQ(cached.status, 0) << cached.err;
    EXPECT_EQ(cached.out.rfind("kept.txt", 0), 0u) << cached.out;
}

TEST_F(KestrionCli, AFailedSaveFailsIndexOnStderr) {
    tree.writeFile("one.txt");
    ScopedEnvironment environment;
    environment.set(u"XDG_CACHE_HOME", utf8ToWide(cache.nativePath("xdg").string()));
    // The cache file's name is taken by a folder, so the save's rename fails.
    fs::create_directories(cacheFilePath(u'T', true, false) / "inside");
    const Outcome result = run({"index", "--drive", "T"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.rfind("kestrion: The index could not be saved to ", 0), 0u) << result.err;
}

}  // namespace
