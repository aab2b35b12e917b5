/*
 * Winds down the engine's background work after a test and looks up paths in an index. The waits
 * poll the engine's counters of running jobs and monitors for up to 30 seconds and return false if
 * some still run. The session's destructor body runs before its cache member goes, so the private
 * cache folder is still in place during that wait.
 */
#include "tests/support/indexing_session.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "engine/core/engine_state.h"
#include "engine/core/index_views.h"
#include "engine/indexing/indexing_job.h"
#include "engine/live/live_session.h"
#include "include/kestrion.h"
#include "tests/support/eventually.h"

IndexingSession::~IndexingSession() {
    zent_unload_index();
    backgroundThreadsEnded();
}

bool indexingThreadsEnded() {
    return eventually([] { return runningIndexingJobs() == 0; }, std::chrono::milliseconds(30000));
}

bool backgroundThreadsEnded() {
    return eventually([] { return runningIndexingJobs() == 0 && runningLiveMonitors() == 0; },
                      std::chrono::milliseconds(30000));
}

std::vector<std::u16string> installedPaths() {
    EngineState& state = engineState();
    IndexReadView index(state);
    std::vector<std::u16string> paths;
    // Paths are copied out, so the result stays usable after the view ends.
    for (const FileRecord& record : installedRecords(*index)) paths.push_back(record.path);
    return paths;
}

bool isInstalled(const std::u16string& path) {
    const std::vector<std::u16string> paths = installedPaths();
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

bool holdsPath(const FileIndex& index, const std::u16string& path) {
    return std::any_of(index.records.begin(), index.records.end(),
                       [&](const FileRecord& record) { return record.path == path; });
}

std::string driveArgument(char16_t letter) { return std::string(1, static_cast<char>(letter)) + ":\\"; }
