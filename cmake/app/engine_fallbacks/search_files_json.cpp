// Stand-in for an engine export that is not built yet. It lives in its own
// archive member, linked after the engine, so the real export wins as soon as
// it exists; delete this file then.
#include "include/kestrion.h"

extern "C" KESTRION_API char* zent_search_files_json(const char*, const char*, uint64_t, uint64_t, int64_t, int64_t,
                                                  uint32_t, bool, uint32_t) { return nullptr; }
