// The search exports: run a search and answer with JSON, report the calling
// thread's last timing, cancel whatever search is running.
#include <chrono>
#include <string>
#include <string_view>

#include "engine/core/engine_state.h"
#include "engine/core/errors.h"
#include "engine/core/image_drives.h"
#include "engine/core/result_string.h"
#include "engine/search/search.h"
#include "engine/search/search_json.h"
#include "engine/search/search_timing.h"
#include "include/kestrion.h"

namespace {

constexpr std::string_view allocationFailure = "Failed to allocate result buffer.";

static_assert(searchTextLimitBytes == 32 * 1024, "the refusals below name the limit");

// No rows, and why: a text of the search's own, which its next success clears.
char* refusal(std::string_view reason) {
    // The caller gets "[]" for a refusal as for a search that found nothing, so this text is the
    // only thing that tells the two apart.
    setLastError(reason, ErrorSource::Search);
    return copyResultString("[]", allocationFailure, ErrorSource::Search);
}

}  // namespace

extern "C" {

// Gives the JSON array for a finished search, "[]" for a refused or cancelled one, and null when
// an exception ends the call. The arguments only view the caller's two texts, which must stay
// unchanged until this returns.
KESTRION_API char* zent_search_files_json(const char* query, const char* extensionList, uint64_t minSize,
                                          uint64_t maxSize, int64_t createdFrom, int64_t createdTo,
                                          uint32_t limit, uint8_t fillDetails, uint32_t categoryMask) {
    try {
        SearchArguments arguments;
        // A string_view must not be built from a null pointer, so null becomes the empty view
        // here.
        arguments.query = query ? std::string_view(query) : std::string_view();
        arguments.extensionList = extensionList ? std::string_view(extensionList) : std::string_view();
        arguments.minSize = minSize;
        arguments.maxSize = maxSize;
        arguments.createdFrom = createdFrom;
        arguments.createdTo = createdTo;
        arguments.limit = limit;
        arguments.fillDetails = fillDetails != 0;
        arguments.categoryMask = categoryMask;

        // The calling thread's own record: runSearch zeroes it first, so a refusal does not leave
        // the numbers of an earlier search behind.
        SearchTiming& timing = threadSearchTiming();
        std::vector<SearchRow> rows;
        char16_t refusedDrive = 0;
        std::string termError;
        // Only Rows may leave the switch. An outcome without a case would fall through and be
        // answered as a success, so a new one needs its own return.
        switch (runSearch(arguments, timing, rows, &refusedDrive, &termError)) {
            case SearchOutcome::QueryTooLong: return refusal("The query is too long (the limit is 32 KiB).");
            case SearchOutcome::ExtensionsTooLong:
                return refusal("The extension list is too long (the limit is 32 KiB).");
            case SearchOutcome::InvalidRegex: return refusal("Invalid regex query.");
            case SearchOutcome::RegexTooLarge: return refusal("The regular expression is too large to search with.");
            // No partial answer: the records the matcher gave up on, or the
            // files not read, might be results.
            case SearchOutcome::RegexTooComplex:
                return refusal("The regular expression is too complex to search with.");
            case SearchOutcome::ContentTooSlow: return refusal("The content search took too long (the limit is 10 s).");
            case SearchOutcome::ImageDrive: return refusal(imageDriveRefusal(refusedDrive));
            case SearchOutcome::UnreadableTerm: return refusal(termError);
            // Being cancelled is no error: no reason is set, and an earlier one is not cleared.
            case SearchOutcome::Cancelled: return copyResultString("[]", allocationFailure, ErrorSource::Search);
            case SearchOutcome::Rows: break;
        }
        const auto jsonStart = std::chrono::steady_clock::now();
        const std::string json = writeSearchJson(rows);
        // Integer division drops the fraction: 2,750,000 ns gives 2. The copy below is not part of
        // this time.
        timing.jsonMs = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - jsonStart)
                            .count() /
                        1000000;
        char* answer = copyResultString(json, allocationFailure, ErrorSource::Search);
        // Cleared only once the answer exists; a failed copy must not end with its error wiped.
        if (answer != nullptr) clearLastErrorOf(ErrorSource::Search);
        return answer;
    } catch (...) {
        // Only allocations throw here.
        setLastError(allocationFailure, ErrorSource::Search);
        return nullptr;
    }
}

// False only for a null pointer. After a refused or cancelled search scanMs, rowCount and jsonMs
// are zero.
KESTRION_API bool zent_get_last_search_timing(SearchTiming* timing) {
    if (timing == nullptr) return false;
    *timing = threadSearchTiming();
    return true;
}

KESTRION_API bool zent_cancel_search(void) {
    // A running search compares its number with this counter: one that started as 8 finds 9 at its
    // next check and gives up. This does not wait for that, and a later search takes a fresh
    // number, so a call with nothing running does no harm.
    engineState().searchGeneration.fetch_add(1);
    return true;
}

}  // extern "C"
