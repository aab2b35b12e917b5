// Exports that report the engine's state and release its texts.
#include <cstdlib>
#include <string>

#include "engine/core/engine_state.h"
#include "engine/core/errors.h"
#include "include/kestrion.h"
#include "platform/thread_exit.h"

namespace {

struct LastErrorCopy {
    std::string text;
};

}  // namespace

extern "C" {

KESTRION_API bool zent_is_indexing(void) { return engineState().indexing.load(std::memory_order_relaxed); }

KESTRION_API bool zent_is_index_ready(void) { return engineState().indexReady.load(std::memory_order_relaxed); }

KESTRION_API int64_t zent_indexed_file_count(void) {
    return engineState().indexedFileCount.load(std::memory_order_relaxed);
}

KESTRION_API uint64_t zent_index_revision(void) { return engineState().indexRevision.load(); }

KESTRION_API const char* zent_last_error(void) {
    // One buffer per thread: valid until this thread asks again or ends.
    std::string& buffer = perThread<LastErrorCopy>().text;
    try {
        buffer = lastErrorText();
    } catch (...) {
        buffer.clear();
    }
    return buffer.c_str();
}

KESTRION_API void zent_free_string(char* text) { std::free(text); }

}  // extern "C"
