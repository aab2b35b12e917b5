/*
 * Builds a temporary folder together with the engine index that describes it. Adding an entry only
 * queues it; install turns the queue into records, in order, and puts them into the engine's
 * shared state. A scan therefore sees an entry only after the next install, and destroying the
 * tree empties the index for whoever uses it next.
 */
#include "tests/duplicates/scan_tree.h"

#include <mutex>
#include <shared_mutex>

#include "engine/core/engine_state.h"
#include "engine/core/index_install.h"
#include "engine/core/index_views.h"

std::string patternBytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    // Adding 1 keeps seed 0 from giving a zero state, which the xorshift steps below could never
    // leave.
    uint64_t state = 0x9E3779B97F4A7C15ULL * (seed + 1);
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = static_cast<char>(state);
    }
    return bytes;
}

ScanTree::~ScanTree() {
    EngineState& state = engineState();
    IndexWriteView index(state);
    installRecords(*index, {});
    state.indexReady = false;
}

void ScanTree::file(std::string_view relative, const std::string& content) {
    tree.writeFile(relative, content);
    entries_.push_back({std::string(relative), false});
}

void ScanTree::folder(std::string_view relative) {
    tree.makeFolder(relative);
    entries_.push_back({std::string(relative), true});
}

void ScanTree::missing(std::string_view relative) { entries_.push_back({std::string(relative), false}); }

// The queue is kept, so a second install lists the earlier entries again along with the new ones,
// numbered from 1.
void ScanTree::install() {
    std::vector<FileRecord> records;
    uint64_t reference = 1;
    for (const Entry& entry : entries_) {
        FileRecord record;
        record.fileReference = reference++;
        record.path = tree.enginePath(entry.relative);
        record.isDirectory = entry.isDirectory;
        records.push_back(std::move(record));
    }
    EngineState& state = engineState();
    IndexWriteView index(state);
    installRecords(*index, std::move(records));
    state.indexReady = true;
}

std::vector<std::u16string> pathsOf(const DuplicateGroup& group) {
    std::vector<std::u16string> paths;
    for (const DuplicateFile& file : group.files) paths.push_back(file.path);
    return paths;
}
