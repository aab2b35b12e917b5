#include "app/window/refresh_log.h"

#include <cinttypes>
#include <cstdio>

#include "base/utf_text.h"

std::u16string formatRefreshLog(std::u16string_view queryText, const RefreshTiming& timing) {
    const ClientTiming& s = timing.search;
    char figures[512];
    std::snprintf(figures, sizeof figures,
                  "\" total=%" PRId64 "ms clear=%" PRId64 "ms search=%" PRId64 "ms (backend=%" PRId64 "ms scan=%" PRId64
                  "ms json=%" PRId64 "ms parse=%" PRId64 "ms map=%" PRId64 "ms project=%" PRId64 "ms inspected=%" PRIu64
                  " matched=%" PRIu64 " rows=%" PRIu64 "->%" PRIu64 ") rebuild=%" PRId64 "ms shown=%" PRIu64 "\n",
                  timing.totalMs, timing.clearMs, timing.searchMs, s.backendMs, s.scanMs, s.jsonMs, s.parseMs, s.mapMs,
                  s.projectMs, s.inspected, s.matched, s.parsedRows, s.mappedRows, timing.rebuildMs, timing.shown);
    std::u16string line = u"[Kestrion] RefreshResults query=\"";
    line += queryText;
    line += utf8ToWide(figures);
    constexpr size_t bufferUnits = 768;
    if (line.size() > bufferUnits - 1) line.resize(bufferUnits - 1);
    return line;
}
