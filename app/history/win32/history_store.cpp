/*
 * Holds one history for the process and mirrors it to a registry value. The first use loads and
 * filters the stored list; later uses work on the copy in memory until a reload clears the loaded
 * flag. A new search or a forgotten entry changes memory first and then rewrites the whole value,
 * while walking the list only moves the index and writes nothing.
 */
#include "app/history/win32/history_store.h"

#include <vector>

#include "app/main/win32/settings.h"
#include "app/main/win32/wide_text.h"

namespace {

constexpr const wchar_t* historyValue = L"History";

struct HistoryState {
    bool loaded = false;
    QueryHistory history;
};

HistoryState& state() {
    // Allocated once and never freed, so no destructor runs for it at exit.
    static HistoryState* held = new HistoryState();
    return *held;
}

std::vector<std::u16string> readStored() {
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, settingsKeyPath, historyValue, RRF_RT_REG_MULTI_SZ, nullptr, nullptr, &bytes) !=
        ERROR_SUCCESS) {
        return {};
    }
    // The first call reports a size in bytes, the buffer counts characters: 6 bytes give 3 + 2 = 5
    // elements, all zero at first.
    std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 2, L'\0');
    DWORD size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, settingsKeyPath, historyValue, RRF_RT_REG_MULTI_SZ, nullptr, data.data(),
                     &size) != ERROR_SUCCESS) {
        return {};
    }
    std::vector<std::u16string> entries;
    // Each entry ends with a zero and an empty one ends the list, so length + 1 steps to the next
    // entry.
    for (const wchar_t* entry = data.data(); *entry; entry += lstrlenW(entry) + 1) entries.push_back(fromWide(entry));
    return entries;
}

void store(const QueryHistory& history) {
    std::u16string data;
    // The entries a and bc become a, 0, b, c, 0, 0. An empty entry would end the list early; the
    // filter for blank queries keeps such entries out.
    for (const std::u16string& entry : history.entries) data += entry + u'\0';
    data += u'\0';
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, settingsKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return;
    }
    RegSetValueExW(key, historyValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                   static_cast<DWORD>(data.size() * sizeof(char16_t)));
    RegCloseKey(key);
}

QueryHistory& held() {
    HistoryState& s = state();
    if (!s.loaded) {
        s.history = historyFromEntries(readStored());
        s.loaded = true;
    }
    return s.history;
}

}  // namespace

const QueryHistory& queryHistory() { return held(); }

void reloadQueryHistory() { state().loaded = false; }

void rememberSearch(const std::u16string& query) {
    QueryHistory& history = held();
    // rememberQuery changes the list in place, so a copy is needed to compare. Searching for the
    // newest query again leaves the list equal and saves the write.
    const std::vector<std::u16string> before = history.entries;
    if (rememberQuery(history, query) && history.entries != before) store(history);
}

bool historyKeyDown(HWND box, unsigned key, bool ctrl, bool shift) {
    QueryHistory& history = held();
    const std::u16string text = windowText(box);
    const HistoryStep step = historyStep(history, key, ctrl, shift, text);
    if (step == HistoryStep::None) return false;
    const std::optional<std::u16string> next = applyHistoryStep(history, step, text);
    if (step == HistoryStep::Forget) store(history);
    // Up on the oldest entry gives no new text, yet the key counts as handled.
    if (!next) return true;
    SetWindowTextW(box, wide(*next));
    const LRESULT length = SendMessageW(box, WM_GETTEXTLENGTH, 0, 0);
    SendMessageW(box, EM_SETSEL, length, length);
    return true;
}
