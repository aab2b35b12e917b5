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
#include "cli/host_text.h"

namespace {

// CLI11 reads a size or a date through these, so that a bad value is a usage error.
CLI::Option* addSize(CLI::App& app, const std::string& name, uint64_t& target, const std::string& help) {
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

void addScope(CLI::App& app, IndexRequest& request) {
    auto* drive = app.add_option("--drive", request.drive, "Drive letter to index and search (default C)")
                      ->type_name("X");
    app.add_flag("--all-drives", request.allDrives, "Index and search every NTFS drive")->excludes(drive);
}

// Everything the command line can ask for, filled in as it is parsed. The
// subcommand pointers say which one was given.
struct Invocation {
    SearchOptions interactive;
    CLI::App* index = nullptr;
    IndexRequest indexRequest;
    bool filesOnly = false;
    CLI::App* search = nullptr;
    SearchOptions searchOptions;
    std::vector<std::string> queryWords;
    std::vector<std::string> categories;
    CLI::App* duplicates = nullptr;
    DuplicateOptions duplicateOptions;
    CLI::App* drives = nullptr;
    bool drivesJson = false;
    CLI::App* scanMft = nullptr;
    std::string mftLetter;
    CLI::App* remove = nullptr;
    std::vector<std::string> deletePaths;
    bool recycle = false;
    bool assumeYes = false;
};

void addInteractiveOptions(CLI::App& app, Invocation& in) {
    addScope(app, in.interactive.index);
    app.add_option("--limit", in.interactive.limit, "Rows per query (default 20)")->check(CLI::Range(1u, 5000u));
}

void addIndexCommand(CLI::App& app, Invocation& in) {
    in.index = app.add_subcommand("index", "Rebuild the index and report its size");
    addScope(*in.index, in.indexRequest);
    in.index->add_flag("--files-only", in.filesOnly, "Leave folders out of the index");
}

void addSearchCommand(CLI::App& app, Invocation& in) {
    SearchOptions& search = in.searchOptions;
    auto* searchCommand = in.search = app.add_subcommand("search", "Search once and print the matches");
    addScope(*searchCommand, search.index);
    searchCommand->add_option("--limit", search.limit, "Most rows to print (default 20, at most 5000)")
        ->check(CLI::Range(1u, 5000u));
    searchCommand->add_option("--ext", search.extensions, "More extensions, e.g. pdf;docx")->type_name("LIST");
    searchCommand->add_option("--category", in.categories,
                              "video, audio, compressed, image, executable, folder or other (repeat or comma-separate)")
        ->delimiter(',')
        ->type_name("NAMES");
    addSize(*searchCommand, "--min-size", search.minSize, "Smallest size, e.g. 10M");
    addSize(*searchCommand, "--max-size", search.maxSize, "Largest size, e.g. 2G");
    addDate(*searchCommand, "--created-after", search.createdFrom, 0, "Created at or after this date");
    addDate(*searchCommand, "--created-before", search.createdTo, -1, "Created before this date");
    searchCommand->add_flag("--details", search.details, "Show size and date of each match");
    searchCommand->add_flag("--json", search.json, "Print the engine's JSON unchanged");
    searchCommand->add_flag("--timing", search.timing, "Print the match count and the engine's timing");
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
    searchCommand->add_option("query", in.queryWords, "The query (words are joined by blanks)")->required();
}

void addDuplicatesCommand(CLI::App& app, Invocation& in) {
    DuplicateOptions& duplicates = in.duplicateOptions;
    auto* duplicatesCommand = in.duplicates = app.add_subcommand("duplicates", "Find files with identical contents");
    addScope(*duplicatesCommand, duplicates.index);
    addSize(*duplicatesCommand, "--min-size", duplicates.minSize, "Smallest file to compare (default 1M)");
    duplicatesCommand->add_option("--max-groups", duplicates.maxGroups, "Most groups to report (default 100)")
        ->check(CLI::Range(1u, 1000u));
    duplicatesCommand->add_option("--max-files", duplicates.maxFiles, "Most files listed per group (default 20)")
        ->check(CLI::Range(2u, 400u));
    duplicatesCommand->add_flag("--json", duplicates.json, "Print the engine's JSON unchanged");
}

void addVolumeCommands(CLI::App& app, Invocation& in) {
    in.drives = app.add_subcommand("drives", "List the drives and whether their MFT can be read");
    in.drives->add_flag("--json", in.drivesJson, "Print the engine's JSON unchanged");
    in.scanMft = app.add_subcommand("scan-mft", "List one NTFS volume's entries from its MFT, as JSON");
    in.scanMft->add_option("letter", in.mftLetter, "Drive letter")->required();
}

void addDeleteCommand(CLI::App& app, Invocation& in) {
    in.remove = app.add_subcommand("delete", "Delete files or folders (asks first)");
    in.remove->add_flag("--recycle", in.recycle, "Move to the Recycle Bin (the trash on Linux) instead");
    in.remove->add_flag("--yes,-y", in.assumeYes, "Do not ask");
    in.remove->add_option("paths", in.deletePaths, "What to delete")->required();
}

// Parses the UTF-8 arguments into in; the exit code when the program ends
// here (usage error 2, help or version 0).
std::optional<int> parseArguments(CLI::App& app, Invocation& in, int argc, char** argv) {
    std::vector<std::string> arguments = utf8Arguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
        if (!in.categories.empty() && !categoryMaskOf(in.categories, in.searchOptions.categoryMask)) {
            throw CLI::ValidationError("--category", "unknown category; use video, audio, compressed, image, "
                                                     "executable, folder or other");
        }
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? 0 : 2;
    }
    return std::nullopt;
}

int runInvocation(Invocation& in) {
    if (*in.index) {
        in.indexRequest.includeDirectories = !in.filesOnly;
        return runIndex(in.indexRequest);
    }
    if (*in.search) {
        std::string query;
        for (const std::string& word : in.queryWords) query += (query.empty() ? "" : " ") + word;
        return runSearch(in.searchOptions, query);
    }
    if (*in.duplicates) return runDuplicates(in.duplicateOptions);
    if (*in.drives) return runDrives(in.drivesJson);
    if (*in.scanMft) return runScanMft(in.mftLetter);
    if (*in.remove) return runDelete(in.deletePaths, in.recycle, in.assumeYes);
    return runInteractive(in.interactive);
}

}  // namespace

int main(int argc, char** argv) {
    prepareConsole();
    CLI::App app{"Kestrion: find files by name, fast. Without a command, search interactively."};
    app.set_version_flag("--version", "kestrion 0.1.0");
    app.require_subcommand(0, 1);

    Invocation in;
    addInteractiveOptions(app, in);
    addIndexCommand(app, in);
    addSearchCommand(app, in);
    addDuplicatesCommand(app, in);
    addVolumeCommands(app, in);
    addDeleteCommand(app, in);
    if (const std::optional<int> code = parseArguments(app, in, argc, argv)) return *code;
    return runInvocation(in);
}
