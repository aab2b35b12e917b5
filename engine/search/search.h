// A search, from the query line to the rows of zent_search_files_json.
//
// runSearch prepares the query (parseQuery, parseExtensionList, compileRegex),
// scans the index under the shared indexLock (scanIndex, search_scan.h: every
// test the index can answer, on the search workers), then collects the rows
// without the lock: records that still need the file system (size and times
// unknown but needed, or a content term) were copied out as rows, and the
// files are asked only now (readFileAttributes, contentMatches), so writers
// never wait on a disk. Survivors are collected in one of three ways: index
// order up to the limit, the best rows by betterRow (ties in index order), or
// interleaved by drive for pure filter queries over all drives.
// writeSearchJson then turns the rows into the answer.
//
// A regular expression whose matcher gives up on any record (its limits are
// in regex.h) ends the search with RegexTooComplex, never a partial answer.
//
// Every search advances searchGeneration when it starts; a search that sees
// the counter move on (a newer search, zent_cancel_search) ends with no rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/search/search_row.h"
#include "include/kestrion.h"

struct SearchArguments {
    std::string_view query;          // UTF-8; a null argument is empty
    std::string_view extensionList;  // UTF-8, "pdf;docx"
    uint64_t minSize = 0;
    uint64_t maxSize = UINT64_MAX;
    int64_t createdFrom = INT64_MIN;
    int64_t createdTo = INT64_MAX;
    uint32_t limit = 0;  // 0 means 200; above 5000 means 5000
    bool fillDetails = false;
    uint32_t categoryMask = 0;  // 0 admits every category
};

// The longest query line and extension list a search takes, in UTF-8 bytes.
// Longer ones are refused (QueryTooLong, ExtensionsTooLong) before any work,
// so no query's cost grows with its length without bound.
constexpr size_t searchTextLimitBytes = 32768;

// RegexTooLarge: a valid expression past the compiler's limits.
// RegexTooComplex: the matcher gave up on a record. ContentTooSlow: the
// content reads ran past contentSearchBudget. ImageDrive: a content term met
// a file of a drive read from an NTFS image (refusedDrive names it).
// UnreadableTerm: a term's value could not be read (termError says which).
enum class SearchOutcome {
    Rows,
    Cancelled,
    QueryTooLong,
    ExtensionsTooLong,
    InvalidRegex,
    RegexTooLarge,
    RegexTooComplex,
    ContentTooSlow,
    ImageDrive,
    UnreadableTerm,
};

// Fills rows (for Rows) and timing (zeroed first; scanMs, inspected, matched
// and rowCount; jsonMs is the writer's).
SearchOutcome runSearch(const SearchArguments& arguments, SearchTiming& timing, std::vector<SearchRow>& rows,
                        char16_t* refusedDrive = nullptr, std::string* termError = nullptr);
