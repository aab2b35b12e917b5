/*
 * Runs the engine's indexing jobs for the commands and reports their errors. openIndex tries the
 * cache and falls back on rebuildIndex, which starts a job and polls it to its end;
 * waitUntilCurrent polls in the same way but judges no outcome. No state is kept here: the index,
 * the entry count and the last error text are asked of the engine whenever they are needed.
 */
#include "cli/engine_session.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "base/drive_letter.h"
#include "cli/console.h"
#include "cli/host_text.h"
#include "cli/progress_bar.h"
#include "include/kestrion.h"

namespace {

std::string scopeName(const IndexRequest& request) {
    if (request.allDrives) return "all drives";
    return std::string(1, static_cast<char>(normalizeDriveLetter(request.drive.c_str()))) + ":";
}

// A comma goes in wherever the number of digits left is a multiple of three: 1234567 becomes
// 1,234,567. A negative count is shown as 0.
std::string withSeparators(int64_t value) {
    const std::string digits = std::to_string(value < 0 ? 0 : value);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

// Polls the engine until its indexing job ends, drawing the count it carries.
bool waitForIndex(const IndexRequest& request) {
    ProgressBar bar;
    while (zent_is_indexing()) {
        bar.count("Indexing " + scopeName(request) + ": " + withSeparators(zent_indexed_file_count()) + " entries");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    bar.finish();
    // That the job has ended does not tell whether it succeeded; only a ready index does.
    if (zent_is_index_ready()) return true;
    reportError(engineError("Indexing failed."));
    return false;
}

}  // namespace

void unloadAndSave() {
    zent_unload_index();
    if (const char* failure = zent_last_error(); failure != nullptr && *failure != '\0') reportError(failure);
}

bool isNamesLeftOutNotice(const std::string& text) { return text.rfind("Left out ", 0) == 0; }

std::string indexFailure() {
    const char* text = zent_last_error();
    if (text == nullptr || *text == '\0') return {};
    const std::string error(text);
    // Texts starting with "Live updates" or "Left out" do not mean that indexing failed, so they
    // give the same empty result as no error.
    return error.rfind("Live updates", 0) == 0 || isNamesLeftOutNotice(error) ? std::string() : error;
}

std::string engineError(const char* fallback) {
    const char* text = zent_last_error();
    return text != nullptr && *text != '\0' ? std::string(text) : std::string(fallback);
}

void reportError(const std::string& text) {
    // Errors often quote a file name.
    const std::string shown = isTerminal(stderr) ? escapeControls(text) : text;
    std::fprintf(stderr, "kestrion: %s\n", shown.c_str());
}

bool driveIsMapped(const IndexRequest& request) {
    // The drive letter plays no part when all drives are asked for.
    if (request.allDrives) return true;
    const std::string problem = unmappedDriveText(normalizeDriveLetter(request.drive.c_str()));
    if (!problem.empty()) reportError(problem);
    return problem.empty();
}

bool openIndex(const IndexRequest& request, bool* fromCache) {
    const bool loaded = zent_load_cached_index(request.drive.c_str(), request.includeDirectories, request.allDrives);
    // Set before the fallback, so it is false also when the rebuild then succeeds.
    if (fromCache != nullptr) *fromCache = loaded;
    return loaded || rebuildIndex(request);
}

void waitUntilCurrent(const IndexRequest& request) {
    ProgressBar bar;
    while (zent_is_indexing()) {
        bar.count("Catching up with " + scopeName(request) + ": " + withSeparators(zent_indexed_file_count()) +
                  " entries");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    bar.finish();
}

bool rebuildIndex(const IndexRequest& request) {
    if (!zent_start_indexing(request.drive.c_str(), request.includeDirectories, request.allDrives)) {
        reportError(engineError("Indexing could not start."));
        return false;
    }
    return waitForIndex(request);
}
