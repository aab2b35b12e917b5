/*
 * Keeps a list of recent queries and walks it according to the text now in the box. historyStep
 * only decides what a key means and changes nothing; applyHistoryStep then moves the recalled
 * index or erases an entry, and returns the text to show. Both compare the box with the recalled
 * entry, so editing the box ends a walk without a reset of the index.
 */
#include "app/history/query_history.h"

#include <algorithm>

#include "app/window/key_map.h"
#include "app/window/index_status_rules.h"

namespace {

bool keepable(std::u16string_view query) {
    return hasNonBlank(query) && query.find_first_of(u"\r\n") == std::u16string_view::npos;
}

// The range is tested before the index is used, since recalled may be -1 or lie past the end of a
// shortened list.
bool showsRecalled(const QueryHistory& history, std::u16string_view boxText) {
    return history.recalled >= 0 && static_cast<size_t>(history.recalled) < history.entries.size() &&
           history.entries[history.recalled] == boxText;
}

}  // namespace

bool rememberQuery(QueryHistory& history, std::u16string_view query) {
    history.recalled = -1;
    if (!keepable(query)) return false;
    auto& entries = history.entries;
    // Erasing before inserting keeps the entries distinct: with a, b, c in the list, remembering c
    // gives c, a, b.
    entries.erase(std::remove(entries.begin(), entries.end(), query), entries.end());
    entries.insert(entries.begin(), std::u16string(query));
    if (entries.size() > historyLimit) entries.resize(historyLimit);
    return true;
}

QueryHistory historyFromEntries(const std::vector<std::u16string>& stored) {
    QueryHistory history;
    for (const std::u16string& entry : stored) {
        // The limit counts kept entries, so a blank or repeated one uses up no place. Of two equal
        // entries the first, newer one stays.
        if (history.entries.size() == historyLimit) break;
        if (keepable(entry) && std::find(history.entries.begin(), history.entries.end(), entry) == history.entries.end()) {
            history.entries.push_back(entry);
        }
    }
    return history;
}

HistoryStep historyStep(const QueryHistory& history, unsigned key, bool ctrl, bool shift, std::u16string_view boxText) {
    if (ctrl || history.entries.empty()) return HistoryStep::None;
    const bool recalled = showsRecalled(history, boxText);
    if (key == keys::up && !shift && (boxText.empty() || recalled)) return HistoryStep::Older;
    if (key == keys::down && !shift && recalled) return HistoryStep::Newer;
    if (key == keys::del && shift && recalled) return HistoryStep::Forget;
    return HistoryStep::None;
}

std::optional<std::u16string> applyHistoryStep(QueryHistory& history, HistoryStep step, std::u16string_view boxText) {
    auto& entries = history.entries;
    const int count = static_cast<int>(entries.size());
    switch (step) {
        case HistoryStep::Older: {
            // An index left from an earlier walk does not count once the box was cleared: with
            // recalled at 2 and an empty box, Up starts again at 0.
            const int next = showsRecalled(history, boxText) ? history.recalled + 1 : 0;
            if (next >= count) return std::nullopt;  // the oldest stays
            history.recalled = next;
            return entries[next];
        }
        case HistoryStep::Newer:
            if (!showsRecalled(history, boxText)) return std::nullopt;
            // From index 0 the decrement gives -1, which is also the state without a recall, so
            // the walk ends as the box empties.
            if (--history.recalled < 0) return std::u16string();
            return entries[history.recalled];
        case HistoryStep::Forget: {
            if (!showsRecalled(history, boxText)) return std::nullopt;
            // With a, b, c and index 1, b goes and index 1 then names c. Forgetting c as well
            // leaves only a, index 1 is past the end, and the recall ends.
            entries.erase(entries.begin() + history.recalled);
            // The box shows the entry that took its place, or empties.
            if (history.recalled >= static_cast<int>(entries.size())) {
                history.recalled = -1;
                return std::u16string();
            }
            return entries[history.recalled];
        }
        case HistoryStep::None:
            break;
    }
    return std::nullopt;
}
