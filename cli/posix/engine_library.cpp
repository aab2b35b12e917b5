// The engine's exports, loaded when the host first calls one. A search that
// the service answers never loads libkestrion.so.0 and its libraries (GIO,
// ICU, PCRE2), which cost a one-shot search more than the search itself.
// The library is looked for where the host's RUNPATH points, ../lib and the
// host's own folder, by full path (a sanitizer's dlopen would not read the
// host's RUNPATH), then as the system finds libraries.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "include/kestrion.h"

namespace {

void* openEngine() {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        const std::string folder = std::string(self, static_cast<size_t>(length)).substr(
            0, std::string_view(self, static_cast<size_t>(length)).rfind('/') + 1);
        for (const char* place : {"../lib/libkestrion.so.0", "libkestrion.so.0"}) {
            if (void* opened = dlopen((folder + place).c_str(), RTLD_NOW | RTLD_LOCAL)) return opened;
        }
    }
    return dlopen("libkestrion.so.0", RTLD_NOW | RTLD_LOCAL);
}

void* engineLibrary() {
    static void* const library = [] {
        void* opened = openEngine();
        if (opened == nullptr) {
            std::fprintf(stderr, "kestrion: the engine library cannot be loaded: %s\n", dlerror());
            _exit(1);
        }
        return opened;
    }();
    return library;
}

template <typename Function>
Function* entry(const char* name) {
    void* found = dlsym(engineLibrary(), name);
    if (found == nullptr) {
        std::fprintf(stderr, "kestrion: the engine library lacks %s\n", name);
        _exit(1);
    }
    return reinterpret_cast<Function*>(found);
}

}  // namespace

// Each forwards to the export of the same name.
#define KESTRION_FORWARD(name, ...)                                     \
    static auto* const function = entry<decltype(::name)>(#name); \
    return function(__VA_ARGS__)

extern "C" {

bool zent_start_indexing(const char* drive, bool includeDirectories, bool allDrives) {
    KESTRION_FORWARD(zent_start_indexing, drive, includeDirectories, allDrives);
}
bool zent_load_cached_index(const char* drive, bool includeDirectories, bool allDrives) {
    KESTRION_FORWARD(zent_load_cached_index, drive, includeDirectories, allDrives);
}
bool zent_unload_index(void) { KESTRION_FORWARD(zent_unload_index); }
bool zent_is_indexing(void) { KESTRION_FORWARD(zent_is_indexing); }
bool zent_is_index_ready(void) { KESTRION_FORWARD(zent_is_index_ready); }
int64_t zent_indexed_file_count(void) { KESTRION_FORWARD(zent_indexed_file_count); }
uint64_t zent_index_revision(void) { KESTRION_FORWARD(zent_index_revision); }
const char* zent_last_error(void) { KESTRION_FORWARD(zent_last_error); }
char* zent_list_drives_json(void) { KESTRION_FORWARD(zent_list_drives_json); }
char* zent_search_files_json(const char* query, const char* extensionList, uint64_t minSize, uint64_t maxSize,
                             int64_t createdFrom, int64_t createdTo, uint32_t limit, bool fillDetails,
                             uint32_t categoryMask) {
    KESTRION_FORWARD(zent_search_files_json, query, extensionList, minSize, maxSize, createdFrom, createdTo, limit,
                     fillDetails, categoryMask);
}
bool zent_get_last_search_timing(SearchTiming* timing) { KESTRION_FORWARD(zent_get_last_search_timing, timing); }
bool zent_cancel_search(void) { KESTRION_FORWARD(zent_cancel_search); }
char* zent_find_duplicates_json(uint64_t minSizeBytes, uint32_t maxGroups, uint32_t maxFilesPerGroup) {
    KESTRION_FORWARD(zent_find_duplicates_json, minSizeBytes, maxGroups, maxFilesPerGroup);
}
bool zent_cancel_duplicate_scan(void) { KESTRION_FORWARD(zent_cancel_duplicate_scan); }
char* zent_duplicate_scan_status_json(void) { KESTRION_FORWARD(zent_duplicate_scan_status_json); }
bool zent_delete_path(const char* path, bool toRecycleBin) { KESTRION_FORWARD(zent_delete_path, path, toRecycleBin); }
void zent_free_string(char* text) { KESTRION_FORWARD(zent_free_string, text); }
char* scan_mft(const char* drive) { KESTRION_FORWARD(scan_mft, drive); }

}  // extern "C"
