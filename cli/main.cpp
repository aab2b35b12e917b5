// kestrion: the command-line host of the engine. With no command it searches
// interactively; the commands index, search, find duplicates, list drives,
// list one volume's MFT and delete. It knows the engine only by its exports.
#include <CLI/CLI.hpp>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/exclusions_command.h"
#include "cli/host_text.h"
#include "cli/service.h"
#include "include/kestrion.h"

namespace {

// CLI11 reads a size or a date through these, so that a bad value is a usage error.
CLI::Option* addSize(CLI::App& app, const std::string& name, uint64_t& target, const std::string& help) {
    // The callback runs during parsing and writes through a reference, so target has to outlive
    // the parse; name is copied because the callback outlives this call. ValidationError is a
    // ParseError, which parseArguments catches.
    return app.add_option_function<std::string>(
                  name,
                  [&target, name](const std::string& text) {
                      const std::optional<uint64_t> size = parseSize(text);
                      if (!size) throw CLI::ValidationError(name, "not a size: " + text + " (try 10M or 2G)");
                      target = *size;
                  },
                  help)
        ->type_name("SIZE");
}

// adjust is added to the parsed seconds, which lets an exclusive bound on the command line become
// an inclusive one in the query.
CLI::Option* addDate(CLI::App& app, const std::string& name, int64_t& target, int64_t adjust, const std::string& help) {
    return app.add_option_function<std::string>(
                  name,
                  [&target, name, adjust](const std::string& text) {
                      const std::optional<int64_t> date = parseDate(text);
                      if (!date) throw CLI::ValidationError(name, "not an ISO 8601 date: " + text);
                      target = *date + adjust;
                  },
                  help)
        ->type_name("DATE");
}

// Everything the command line can ask for, filled in as it is parsed. The
// subcommand pointers say which one was given. The scope, the limit and the
// notes are the program's own options, so they may stand before or after
// the command.
struct Invocation {
    IndexRequest scope;
    // 0 means that no limit was given. The option's check refuses a typed 0, so the two cannot be
    // confused.
    uint64_t limit = 0;
    bool quiet = false;
    bool verbose = false;
    // This and the other App pointers are owned by the app they were added to. The add functions
    // set them before parsing, and an App tests true once its command was given, which is why the
    // code below dereferences them as conditions.
    CLI::App* index = nullptr;
    bool filesOnly = false;
    CLI::App* search = nullptr;
    SearchOptions searchOptions;
    // The words, categories and extensions are collected raw here; they are joined or turned into
    // a mask after the parse, when the lists are complete.
    std::vector<std::string> queryWords;
    std::vector<std::string> categories;
    std::vector<std::string> extensions;
    CLI::App* duplicates = nullptr;
    DuplicateOptions duplicateOptions;
    CLI::App* drives = nullptr;
    bool drivesJson = false;
    CLI::App* scanMft = nullptr;
    std::string mftLetter;
    CLI::App* remove = nullptr;
    DeleteOptions deleteOptions;
    CLI::App* serve = nullptr;
    CLI::App* exclusions = nullptr;
    CLI::App* exclusionsAdd = nullptr;
    CLI::App* exclusionsRemove = nullptr;
    ExclusionsOptions exclusionsOptions;
};

void addProgramOptions(CLI::App& app, Invocation& in) {
    auto* drive = app.add_option("--drive", in.scope.drive, "Drive letter to index and search (default C)")
                      ->type_name("X");
    // Giving both drive options is a usage error, since they name conflicting scopes.
    app.add_flag("--all-drives", in.scope.allDrives, "Index and search every NTFS drive")->excludes(drive);
    // A validator returns an empty string for a good value and the message otherwise. The first
    // search wants digits alone, the second a digit other than 0: "007" passes, while "0", "-5"
    // and an empty text are refused.
    app.add_option("--limit", in.limit,
                   "Most rows (default: every match on a pipe, 20 on a terminal and per interactive query)")
        ->check(CLI::Validator(
            [](const std::string& text) {
                return text.find_first_not_of("0123456789") == std::string::npos &&
                               text.find_first_not_of('0') != std::string::npos
                           ? std::string()
                           : "a whole number of rows from 1 up, not " + text;
            },
            "N"));
    app.add_flag("-q,--quiet", in.quiet, "No notes or warnings on stderr");
    app.add_flag("--verbose", in.verbose, "Also say how old the index cache is that answered");
}

void addIndexCommand(CLI::App& app, Invocation& in) {
    in.index = app.add_subcommand("index", "Rebuild the index and report its size");
    in.index->add_flag("--files-only", in.filesOnly, "Leave folders out of the index");
}

// Values of a repeatable option that also takes comma lists: one value per
// occurrence, so the words after it stay the query.
CLI::Option* addList(CLI::App& app, const std::string& name, std::vector<std::string>& target,
                     const std::string& help) {
    // The delimiter splits "pdf,docx" in two, and TakeAll gathers the values of repeated options.
    // Without the limit of one value per occurrence, "--ext pdf report" would take report as an
    // extension instead of leaving it to the query.
    return app.add_option(name, target, help)
        ->delimiter(',')
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

void addSearchCommand(CLI::App& app, Invocation& in) {
    // Both references point into in, so the options below write straight into the structure that
    // runSearch receives later.
    SearchOptions& search = in.searchOptions;
    EngineQuery& filters = search.engine;
    auto* searchCommand = in.search = app.add_subcommand(
        "search", "Search once; on a pipe every match as one path a line, on a terminal name and folder");
    addList(*searchCommand, "--ext", in.extensions, "Only these extensions (repeat or comma-separate: pdf,docx)")
        ->type_name("LIST");
    addList(*searchCommand, "--category", in.categories,
            "video, audio, compressed, image, executable, folder or other (repeat or comma-separate)")
        ->type_name("NAMES");
    addSize(*searchCommand, "--min-size", filters.minSize, "Smallest size, e.g. 10M");
    addSize(*searchCommand, "--max-size", filters.maxSize, "Largest size, e.g. 2G");
    // The engine's creation range includes both ends, so "after" passes its date unchanged and
    // "before" takes one second off: 1970-01-02T00:00Z is 86400 and becomes 86399.
    addDate(*searchCommand, "--created-after", filters.createdFrom, 0, "Created at or after this date");
    addDate(*searchCommand, "--created-before", filters.createdTo, -1, "Created before this date");
    searchCommand->add_flag("--details", search.details, "Show size and date of each match (filled in JSON too)");
    searchCommand->add_flag("--json", search.json,
                            "The engine's JSON rows, each with its native path added as \"nativePath\"");
    searchCommand->add_flag("-0,--print0", search.print0, "End each path with NUL instead of a line break");
    searchCommand->add_flag("--timing", search.timing, "Say the match count and the engine's timing on stderr");
    searchCommand
        ->add_option("--sort", search.sort,
                     "Order by name, path, size, ext, modified, created, changed or rank, with -asc or -desc "
                     "(e.g. size-asc)")
        ->type_name("KEY")
        ->check([](const std::string& key) { return isSortKey(key) ? std::string() : "not a sort key: " + key; });
    searchCommand->add_flag("-s,--case-sensitive", search.caseSensitive, "Match the words with letter case");
    searchCommand->footer(queryLanguageHelp());
    searchCommand->add_flag("--fresh", search.fresh,
                            "Catch up with the disk before answering (else the cached index answers at once)");
    // Not marked as required, because filters alone make a search; parseArguments refuses the case
    // where both are absent.
    searchCommand->add_option("query", in.queryWords, "The query (words are joined by blanks); may be left out "
                                                      "when a filter is given");
}

void addDuplicatesCommand(CLI::App& app, Invocation& in) {
    DuplicateOptions& duplicates = in.duplicateOptions;
    auto* duplicatesCommand = in.duplicates = app.add_subcommand("duplicates", "Find files with identical contents");
    addSize(*duplicatesCommand, "--min-size", duplicates.minSize, "Smallest file to compare (default 1M)");
    duplicatesCommand->add_option("--max-groups", duplicates.maxGroups, "Most groups to report (default 100)")
        ->check(CLI::Range(1u, 1000u));
    // The lower bound is 2 because a group of identical files has at least two members.
    duplicatesCommand->add_option("--max-files", duplicates.maxFiles, "Most files listed per group (default 20)")
        ->check(CLI::Range(2u, 400u));
    duplicatesCommand->add_flag("--json", duplicates.json, "The engine's JSON, with native paths added");
}

void addVolumeCommands(CLI::App& app, Invocation& in) {
    in.drives = app.add_subcommand("drives", "List the drives and whether their MFT can be read");
    in.drives->add_flag("--json", in.drivesJson, "Print the engine's JSON unchanged");
    in.scanMft = app.add_subcommand("scan-mft", "List one NTFS volume's entries from its MFT, as JSON");
    // Being required, a missing letter ends as a usage error and runScanMft is not reached.
    in.scanMft->add_option("letter", in.mftLetter, "Drive letter")->required();
}

void addDeleteCommand(CLI::App& app, Invocation& in) {
    DeleteOptions& options = in.deleteOptions;
    in.remove = app.add_subcommand("delete", "Delete files, or folders with -r (asks first)");
    in.remove->add_flag("--recycle", options.recycle, "Move to the Recycle Bin (the trash on Linux) instead");
    in.remove->add_flag("-r,--recursive", options.recursive, "Folders too, with everything in them");
    in.remove->add_flag("--yes,-y", options.assumeYes, "Do not ask");
    // A delete without paths is refused while parsing, before runDelete can ask anything.
    in.remove->add_option("paths", options.paths, "What to delete")->required();
}

void addServeCommand(CLI::App& app, Invocation& in) {
    in.serve = app.add_subcommand(
        "serve", "Keep the index current in the background and answer searches over a socket in "
                 "$XDG_RUNTIME_DIR/kestrion (Linux; started by the user unit kestrion.service)");
}

void addExclusionsCommand(CLI::App& app, Invocation& in) {
    // add and remove fill the same list. That works because at most one of them can be given, as
    // set just below.
    std::vector<std::string>& patterns = in.exclusionsOptions.patterns;
    in.exclusions = app.add_subcommand(
        "exclusions", "List the folders and names left out of the index (exclusions.txt in the cache folder)");
    // Zero is allowed so that the bare command lists the patterns.
    in.exclusions->require_subcommand(0, 1);
    // No pointer is kept for this one: distribute falls back to "list" when neither add nor remove
    // was given.
    in.exclusions->add_subcommand("list", "List the patterns (the default)");
    // exclusionPatternProblem already follows the validator's convention, an empty string for a
    // good pattern and the reason otherwise, so its text becomes the usage message.
    const auto pattern = CLI::Validator(
        [](const std::string& text) { return exclusionPatternProblem(text); }, "PATTERN");
    in.exclusionsAdd = in.exclusions->add_subcommand(
        "add", "Leave these out of the index (a path, or a name with * and ?), then load the index with them");
    in.exclusionsAdd->add_option("patterns", patterns, "node_modules, *.tmp, D:\\Backup ...")->required()->check(pattern);
    in.exclusionsRemove = in.exclusions->add_subcommand(
        "remove", "Take these out of the list, then index afresh so their entries come back");
    in.exclusionsRemove->add_option("patterns", patterns, "Patterns as listed")->required()->check(pattern);
}

std::string joined(const std::vector<std::string>& words, const char* separator) {
    std::string text;
    // The separator goes in front of a word once there is text before it: "pdf" and "docx" with
    // ";" give "pdf;docx". No words give an empty string.
    for (const std::string& word : words) text += (text.empty() ? "" : separator) + word;
    return text;
}

// Hands the program's own options to the command that was given.
void distribute(Invocation& in) {
    // Has to come before the scope is copied into the options below, or the copies would miss it.
    // The flag belongs to the index command, so other commands keep folders in the index.
    in.scope.includeDirectories = !in.filesOnly;
    SearchOptions& search = in.searchOptions;
    search.index = in.scope;
    search.limit = in.limit;
    search.quiet = in.quiet;
    search.verbose = in.verbose;
    search.engine.extensions = joined(in.extensions, ";");
    // The flag is held twice: search.details is what the option sets, and the copy in the query is
    // what is passed to the engine.
    search.engine.details = search.details;
    in.duplicateOptions.index = in.scope;
    in.exclusionsOptions.index = in.scope;
    in.exclusionsOptions.quiet = in.quiet;
    in.exclusionsOptions.action = *in.exclusionsAdd ? "add" : *in.exclusionsRemove ? "remove" : "list";
}

// A size or date counts as a filter when it differs from a freshly made query, so typing a value
// equal to the default does not count. Extensions and categories are judged by their lists, which
// does not depend on the mask being set.
bool hasFilter(const Invocation& in) {
    const EngineQuery& filters = in.searchOptions.engine;
    const EngineQuery none;
    return !in.extensions.empty() || !in.categories.empty() || filters.minSize != none.minSize ||
           filters.maxSize != none.maxSize || filters.createdFrom != none.createdFrom ||
           filters.createdTo != none.createdTo;
}

// Parses the UTF-8 arguments into in; the exit code when the program ends
// here (usage error 2, help or version 0).
std::optional<int> parseArguments(CLI::App& app, Invocation& in, int argc, char** argv) {
    // Must stay alive and unmoved through the parse, since the pointers below lead into these
    // strings. They are collected after the vector is complete, as growing it could move the
    // characters.
    std::vector<std::string> arguments = utf8Arguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
        // These two checks need the whole command line, so they follow the parse. They throw
        // inside the same try block to be reported like CLI11's own errors. This one also fills
        // the category mask as a side effect.
        if (!in.categories.empty() && !categoryMaskOf(in.categories, in.searchOptions.engine.categoryMask)) {
            throw CLI::ValidationError("--category", "unknown category; use video, audio, compressed, image, "
                                                     "executable, folder or other");
        }
        if (*in.search && in.queryWords.empty() && !hasFilter(in)) {
            throw CLI::ValidationError("query", "give a query, a filter (--ext, --category, a size or a date), or both");
        }
    } catch (const CLI::ParseError& error) {
        // exit prints the message, or the help or version text, and returns CLI11's code. Help and
        // version arrive as exceptions with code 0; the library's various error codes are folded
        // into 2.
        const int code = app.exit(error);
        return code == 0 ? 0 : 2;
    }
    // Reached after a successful parse with its checks, so the options handed on are complete.
    distribute(in);
    return std::nullopt;
}

// Expects distribute to have run. At most one command can be set, so the order of the tests does
// not matter; with none set the interactive search takes over, using the same search options.
int runInvocation(Invocation& in) {
    if (*in.index) return runIndex(in.scope, in.quiet);
    // The shell has split the query into words, and joining them with blanks restores it: report
    // 2023 becomes "report 2023".
    if (*in.search) return runSearch(in.searchOptions, joined(in.queryWords, " "));
    if (*in.duplicates) return runDuplicates(in.duplicateOptions);
    if (*in.drives) return runDrives(in.drivesJson);
    if (*in.scanMft) return runScanMft(in.mftLetter);
    if (*in.remove) return runDelete(in.deleteOptions);
    if (*in.serve) return runServe(in.scope, in.quiet);
    if (*in.exclusions) return runExclusions(in.exclusionsOptions);
    return runInteractive(in.searchOptions);
}

// Ctrl-C or SIGTERM: stop the engine's work and save what the session
// learned (the unload writes the cache), as a clean end would.
void endOnInterrupt() {
    // Returns to the first column and erases the line, so a half-written note does not remain.
    // Skipped when stderr is redirected, where the sequence would end up in the file.
    if (isTerminal(stderr)) std::fputs("\r\x1b[2K", stderr);
    saveHistory();
    stopService();
    // The running search and duplicate scan are told to stop before the index they work on is
    // unloaded.
    zent_cancel_search();
    zent_cancel_duplicate_scan();
    zent_unload_index();
}

}  // namespace

int main(int argc, char** argv) {
    prepareProcess();
    // Registered before parsing, so the handler is in place by the time a command starts working.
    onInterrupt(endOnInterrupt);
    CLI::App app{"Kestrion: find files by name, fast. Without a command, search interactively."};
    app.set_version_flag("--version", "kestrion 0.1.0");
    app.require_subcommand(0, 1);
    // Lets a subcommand pass options it does not know up to the program, as in "search report
    // --limit 5". Subcommands inherit this setting when they are created, so it has to be set
    // before the add functions run.
    app.fallthrough();

    // The options hold references into this object, so it has to stay in place until the parse and
    // the command are done.
    Invocation in;
    addProgramOptions(app, in);
    addIndexCommand(app, in);
    addSearchCommand(app, in);
    addDuplicatesCommand(app, in);
    addVolumeCommands(app, in);
    addDeleteCommand(app, in);
    addServeCommand(app, in);
    addExclusionsCommand(app, in);
    // A value means that parsing ended the program, with help, the version or a usage error; no
    // command is run then.
    if (const std::optional<int> code = parseArguments(app, in, argc, argv)) return *code;
    return runInvocation(in);
}
