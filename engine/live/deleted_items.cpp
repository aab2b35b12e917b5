/*
 * Keeps a bounded, numbered log of deleted paths and filters a scan's entries against it. The
 * counter is atomic so a mark can be read without the lock that guards the log.
 */
#include "engine/live/deleted_items.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <string>
#include <utility>

#include "engine/index/installed_index.h"

namespace {

// Enough for any burst of deletes a person makes; a batch older than all of
// them scans again.
constexpr size_t keptDeletes = 256;

struct DeletedItems {
    std::atomic<uint64_t> sequence{0};
    std::deque<std::pair<uint64_t, std::u16string>> items;  // guarded by indexLock
};

DeletedItems& deletedItems() {
    // Never freed, so a detached monitor thread can still use it while the process exits.
    static DeletedItems& items = *new DeletedItems();
    return items;
}

}  // namespace

uint64_t deletesMark() { return deletedItems().sequence.load(); }

void noteDeletedItem(std::u16string_view path) {
    DeletedItems& deleted = deletedItems();
    deleted.items.emplace_back(deleted.sequence.load() + 1, std::u16string(path));
    if (deleted.items.size() > keptDeletes) deleted.items.pop_front();
    // Now equals the number just stored, so a mark read earlier is below it and the delete counts
    // as later.
    deleted.sequence.fetch_add(1);
}

size_t dropDeletedEntries(uint64_t mark, std::vector<const ScannedEntry*>& added) {
    const DeletedItems& deleted = deletedItems();
    if (deleted.sequence.load() == mark || added.empty()) return 0;
    const size_t before = added.size();
    // Numbers are consecutive: with mark 5 and oldest kept 7, delete 6 was discarded, so no entry
    // can be ruled unaffected.
    if (deleted.items.empty() || deleted.items.front().first > mark + 1) {
        added.clear();
        return before;
    }
    const auto deletedSinceMark = [&](const ScannedEntry* entry) {
        for (const auto& [sequence, path] : deleted.items) {
            if (sequence > mark && isSameOrBelow(entry->path, path)) return true;
        }
        return false;
    };
    added.erase(std::remove_if(added.begin(), added.end(), deletedSinceMark), added.end());
    return before - added.size();
}
