// kestrion: the command-line host of the engine. With no command it searches
// interactively; the commands index, search, find duplicates, list drives,
// list one volume's MFT and delete. It knows the engine only by its exports.
#include <CLI/CLI.hpp>
#include <iostream>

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

}  // namespace

int main(int argc, char** argv) {
    prepareConsole();
    CLI::App app{"Kestrion: find files by name, fast. Without a command, search interactively."};
    app.set_version_flag("--version", "kestrion 0.1.0");
    app.require_subcommand(0, 1);

    SearchOptions interactive;
    addScope(app, interactive.index);
    app.add_option("--limit", interactive.limit, "Rows per query (default 20)")->check(CLI::Range(1u, 5000u));

    IndexRequest indexRequest;
    auto* index = app.add_subcommand("index", "Rebuild the index and report its size");
    addScope(*index, indexRequest);
    bool filesOnly = false;
    index->add_flag("--files-only", filesOnly, "Leave folders out of the index");

    SearchOptions search;
    std::vector<std::string> queryWords;
    std::vector<std::string> categories;
    auto* searchCommand = app.add_subcommand("search", "Search once and print the matches");
    addScope(*searchCommand, search.index);
    searchCommand->add_option("--limit", search.limit, "Most rows to print (default 20, at most 5000)")
        ->check(CLI::Range(1u, 5000u));
    searchCommand->add_option("--ext", search.extensions, "More extensions, e.g. pdf;docx")->type_name("LIST");
    searchCommand->add_option("--category", categories,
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
    searchCommand->add_flag("--fresh", search.fresh,
                            "Catch up with the disk before answering (else the cached index answers at once)");
    searchCommand->add_option("query", queryWords, "The query (words are joined by blanks)")->required();

    DuplicateOptions duplicates;
    auto* duplicatesCommand = app.add_subcommand("duplicates", "Find files with identical contents");
    addScope(*duplicatesCommand, duplicates.index);
    addSize(*duplicatesCommand, "--min-size", duplicates.minSize, "Smallest file to compare (default 1M)");
    duplicatesCommand->add_option("--max-groups", duplicates.maxGroups, "Most groups to report (default 100)")
        ->check(CLI::Range(1u, 1000u));
    duplicatesCommand->add_option("--max-files", duplicates.maxFiles, "Most files listed per group (default 20)")
        ->check(CLI::Range(2u, 400u));
    duplicatesCommand->add_flag("--json", duplicates.json, "Print the engine's JSON unchanged");

    bool drivesJson = false;
    auto* drives = app.add_subcommand("drives", "List the drives and whether their MFT can be read");
    drives->add_flag("--json", drivesJson, "Print the engine's JSON unchanged");

    std::string mftLetter;
    auto* scanMft = app.add_subcommand("scan-mft", "List one NTFS volume's entries from its MFT, as JSON");
    scanMft->add_option("letter", mftLetter, "Drive letter")->required();

    std::vector<std::string> deletePaths;
    bool recycle = false;
    bool assumeYes = false;
    auto* remove = app.add_subcommand("delete", "Delete files or folders (asks first)");
    remove->add_flag("--recycle", recycle, "Move to the Recycle Bin (the trash on Linux) instead");
    remove->add_flag("--yes,-y", assumeYes, "Do not ask");
    remove->add_option("paths", deletePaths, "What to delete")->required();

    std::vector<std::string> arguments = utf8Arguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
        if (!categories.empty() && !categoryMaskOf(categories, search.categoryMask)) {
            throw CLI::ValidationError("--category", "unknown category; use video, audio, compressed, image, "
                                                     "executable, folder or other");
        }
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? 0 : 2;
    }

    if (*index) {
        indexRequest.includeDirectories = !filesOnly;
        return runIndex(indexRequest);
    }
    if (*searchCommand) {
        std::string query;
        for (const std::string& word : queryWords) query += (query.empty() ? "" : " ") + word;
        return runSearch(search, query);
    }
    if (*duplicatesCommand) return runDuplicates(duplicates);
    if (*drives) return runDrives(drivesJson);
    if (*scanMft) return runScanMft(mftLetter);
    if (*remove) return runDelete(deletePaths, recycle, assumeYes);
    return runInteractive(interactive);
}
