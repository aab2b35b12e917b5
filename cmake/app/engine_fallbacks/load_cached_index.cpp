// Stand-in for an engine export that is not built yet. It lives in its own
// archive member, linked after the engine, so the real export wins as soon as
// it exists; delete this file then.
#include "include/kestrion.h"

extern "C" KESTRION_API bool zent_load_cached_index(const char*, bool, bool) { return false; }
