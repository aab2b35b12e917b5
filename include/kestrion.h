// Kestrion engine: the flat C interface that every host calls.
//
// All functions may be called from any thread. Texts are UTF-8; JSON results
// are owned by the caller and released with zent_free_string. Failures are
// reported by false or null, with the reason readable through zent_last_error.
#ifndef KESTRION_H
#define KESTRION_H

#include <stdbool.h>
#include <stdint.h>

// The engine's own build defines KESTRION_BUILDING_ENGINE and exports these
// by name; a host sees plain declarations (and links or loads the library).
#if defined(KESTRION_BUILDING_ENGINE) && defined(_WIN32)
#define KESTRION_API __declspec(dllexport)
#elif defined(KESTRION_BUILDING_ENGINE)
#define KESTRION_API __attribute__((visibility("default")))
#else
#define KESTRION_API
#endif

// Flags are one byte and any non-zero value means true, as callers in other
// languages pass TRUE as 1, -1 or 0xFF. The engine itself takes them as
// uint8_t (a C++ bool must hold 0 or 1); callers see bool.
#ifndef KESTRION_FLAG
#define KESTRION_FLAG bool
#endif

#ifdef __cplusplus
extern "C" {
#endif

// What the calling thread's last search cost and found.
typedef struct SearchTiming {
    int64_t scanMs;     // lock request to the end of collecting rows
    int64_t jsonMs;     // writing the JSON text
    uint64_t inspected; // records looked at
    uint64_t matched;   // records that passed every filter
    uint64_t rowCount;  // rows in the result
} SearchTiming;

KESTRION_API bool zent_start_indexing(const char* drive, KESTRION_FLAG includeDirectories, KESTRION_FLAG allDrives);
KESTRION_API bool zent_load_cached_index(const char* drive, KESTRION_FLAG includeDirectories, KESTRION_FLAG allDrives);
KESTRION_API bool zent_unload_index(void);
KESTRION_API bool zent_is_indexing(void);
KESTRION_API bool zent_is_index_ready(void);
KESTRION_API int64_t zent_indexed_file_count(void);
KESTRION_API uint64_t zent_index_revision(void);
KESTRION_API const char* zent_last_error(void);
KESTRION_API char* zent_list_drives_json(void);
KESTRION_API char* zent_search_files_json(const char* query, const char* extensionList, uint64_t minSize,
                                          uint64_t maxSize, int64_t createdFrom, int64_t createdTo,
                                          uint32_t limit, KESTRION_FLAG fillDetails, uint32_t categoryMask);
KESTRION_API bool zent_get_last_search_timing(SearchTiming* timing);
KESTRION_API bool zent_cancel_search(void);
KESTRION_API char* zent_find_duplicates_json(uint64_t minSizeBytes, uint32_t maxGroups, uint32_t maxFilesPerGroup);
KESTRION_API bool zent_cancel_duplicate_scan(void);
KESTRION_API char* zent_duplicate_scan_status_json(void);
KESTRION_API bool zent_delete_path(const char* path, KESTRION_FLAG toRecycleBin);
KESTRION_API void zent_free_string(char* text);
KESTRION_API char* scan_mft(const char* drive);

#ifdef __cplusplus
}
#endif

#endif
