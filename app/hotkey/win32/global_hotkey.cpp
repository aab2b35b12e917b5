/*
 * Connects the hotkey rules to RegisterHotKey and the stored settings. startGlobalHotkey registers
 * a candidate and keeps the active chord, along with a clash not yet confirmed as told, in one
 * process-wide state. Only markHotkeyClashReported writes that clash to the settings, so a report
 * that was not confirmed can come up again at a later start.
 */
#include "app/hotkey/win32/global_hotkey.h"

#include "app/main/win32/settings.h"

namespace {

struct HotkeyState {
    std::optional<HotkeyChord> active;
    std::optional<uint32_t> pendingReport;  // the clash told when markHotkeyClashReported runs
};

HotkeyState& state() {
    static HotkeyState* held = new HotkeyState();
    return *held;
}

}  // namespace

HotkeyStart startGlobalHotkey(HWND window) {
    HotkeyState& s = state();
    // The old chord must go first: while still held, it could refuse its own registration and look
    // like a clash.
    stopGlobalHotkey(window);
    const HotkeyChoice choice = chooseHotkey(hotkeyCandidates(readSettingDword(L"Hotkey")), [&](HotkeyChord chord) {
        // A held chord repeats no WM_HOTKEY.
        return RegisterHotKey(window, globalHotkeyId, chord.modifiers | MOD_NOREPEAT, chord.key) != FALSE;
    });
    s.active = choice.chosen;
    HotkeyStart start{choice.chosen, {}};
    if (reportsClash(choice, readSettingDword(L"HotkeyClashReported"))) {
        start.report = clashReport(choice);
        s.pendingReport = encodeHotkey(*choice.taken);
    }
    return start;
}

void markHotkeyClashReported() {
    HotkeyState& s = state();
    if (s.pendingReport) writeSettingDword(L"HotkeyClashReported", *s.pendingReport);
    s.pendingReport.reset();
}

void stopGlobalHotkey(HWND window) {
    HotkeyState& s = state();
    if (s.active) UnregisterHotKey(window, globalHotkeyId);
    s.active.reset();
}

std::optional<HotkeyChord> activeHotkey() { return state().active; }
