/*
 * Fills an EngineApi with the addresses of the engine's exports, so that tests call the built
 * module as a host would. One export is looked up first to tell whether the module loaded at all;
 * if not, api is left untouched.
 */
#include "tests/host/engine_api.h"

bool loadEngine(EngineApi& api, std::string& error) {
    if (engineExport("zent_free_string") == nullptr) {
        error = "the engine module could not be loaded";
        return false;
    }
// The export name is turned into the lookup string, and the address is cast to the field's own
// type, which comes from the declaration in the public header.
#define KESTRION_BIND(field, name) api.field = reinterpret_cast<decltype(api.field)>(engineExport(#name))
    KESTRION_BIND(startIndexing, zent_start_indexing);
    KESTRION_BIND(loadCachedIndex, zent_load_cached_index);
    KESTRION_BIND(unloadIndex, zent_unload_index);
    KESTRION_BIND(isIndexing, zent_is_indexing);
    KESTRION_BIND(isIndexReady, zent_is_index_ready);
    KESTRION_BIND(indexedFileCount, zent_indexed_file_count);
    KESTRION_BIND(indexRevision, zent_index_revision);
    KESTRION_BIND(lastError, zent_last_error);
    KESTRION_BIND(listDrivesJson, zent_list_drives_json);
    KESTRION_BIND(searchFilesJson, zent_search_files_json);
    KESTRION_BIND(getLastSearchTiming, zent_get_last_search_timing);
    KESTRION_BIND(cancelSearch, zent_cancel_search);
    KESTRION_BIND(findDuplicatesJson, zent_find_duplicates_json);
    KESTRION_BIND(cancelDuplicateScan, zent_cancel_duplicate_scan);
    KESTRION_BIND(duplicateScanStatusJson, zent_duplicate_scan_status_json);
    KESTRION_BIND(deletePath, zent_delete_path);
    KESTRION_BIND(freeString, zent_free_string);
    KESTRION_BIND(scanMft, scan_mft);
#undef KESTRION_BIND
    return true;
}
