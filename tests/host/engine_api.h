// A host's view of the engine: its exports, looked up by name in the built
// module (libkestrion.so, or kestrion.exe loaded as a module), as any
// program that embeds the engine would do.
#pragma once

#include <string>

#include "include/kestrion.h"

struct EngineApi {
    decltype(&zent_start_indexing) startIndexing = nullptr;
    decltype(&zent_load_cached_index) loadCachedIndex = nullptr;
    decltype(&zent_unload_index) unloadIndex = nullptr;
    decltype(&zent_is_indexing) isIndexing = nullptr;
    decltype(&zent_is_index_ready) isIndexReady = nullptr;
    decltype(&zent_indexed_file_count) indexedFileCount = nullptr;
    decltype(&zent_index_revision) indexRevision = nullptr;
    decltype(&zent_last_error) lastError = nullptr;
    decltype(&zent_list_drives_json) listDrivesJson = nullptr;
    decltype(&zent_search_files_json) searchFilesJson = nullptr;
    decltype(&zent_get_last_search_timing) getLastSearchTiming = nullptr;
    decltype(&zent_cancel_search) cancelSearch = nullptr;
    decltype(&zent_find_duplicates_json) findDuplicatesJson = nullptr;
    decltype(&zent_cancel_duplicate_scan) cancelDuplicateScan = nullptr;
    decltype(&zent_duplicate_scan_status_json) duplicateScanStatusJson = nullptr;
    decltype(&zent_delete_path) deletePath = nullptr;
    decltype(&zent_free_string) freeString = nullptr;
    decltype(&scan_mft) scanMft = nullptr;
};

// Loads the built engine beside the test program; on failure returns false
// with the reason in error.
bool loadEngine(EngineApi& api, std::string& error);

// Address of one export by name, or null.
void* engineExport(const char* name);
