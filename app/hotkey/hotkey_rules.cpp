/*
 * Works on plain values and makes no system call itself: registering is passed in as a function. A
 * stored number goes through hotkeyCandidates into chooseHotkey, whose result feeds reportsClash
 * and clashReport. Only a refusal of the first candidate counts as a clash; later refusals just
 * move the search on.
 */
#include "app/hotkey/hotkey_rules.h"

#include <algorithm>

namespace {

constexpr unsigned knownModifiers =
    hotkeyModifier::alt | hotkeyModifier::control | hotkeyModifier::shift | hotkeyModifier::win;
constexpr unsigned spaceKey = 0x20;
constexpr unsigned f1Key = 0x70;
constexpr unsigned f24Key = 0x87;

std::u16string ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Virtual-key codes of letters and digits equal their ASCII characters. F1 to F24 run on from
// 0x70, so 0x73 gives 0x73 - 0x70 + 1, or F4. Other keys show their decimal code: 0x1B becomes
// "Key 27".
std::u16string keyName(unsigned key) {
    if (key == spaceKey) return u"Space";
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return std::u16string(1, static_cast<char16_t>(key));
    std::u16string name = key >= f1Key && key <= f24Key ? u"F" : u"Key ";
    name.append(ascii(std::to_string(key >= f1Key && key <= f24Key ? key - f1Key + 1 : key)));
    return name;
}

}  // namespace

std::u16string hotkeyText(HotkeyChord chord) {
    std::u16string text;
    if (chord.modifiers & hotkeyModifier::control) text += u"Ctrl+";
    if (chord.modifiers & hotkeyModifier::alt) text += u"Alt+";
    if (chord.modifiers & hotkeyModifier::shift) text += u"Shift+";
    if (chord.modifiers & hotkeyModifier::win) text += u"Win+";
    return text + keyName(chord.key);
}

// Ctrl+Alt+Space has modifiers 0x3 and key 0x20, which gives 0x00030020. The masks keep an
// oversized key from spilling into the modifiers.
uint32_t encodeHotkey(HotkeyChord chord) { return (chord.modifiers & 0xFFFF) << 16 | (chord.key & 0xFFFF); }

std::optional<HotkeyChord> decodeHotkey(uint32_t value) {
    const HotkeyChord chord{value >> 16, value & 0xFFFF};
    // A chord without a modifier would take a plain key away from every other program. The value 0
    // is turned down here too.
    if (chord.modifiers == 0 || (chord.modifiers & ~knownModifiers) != 0) return std::nullopt;
    if (chord.key == 0 || chord.key > 0xFE) return std::nullopt;
    return chord;
}

std::vector<HotkeyChord> hotkeyCandidates(std::optional<uint32_t> stored) {
    using namespace hotkeyModifier;
    // Stored 0 and a missing value differ: 0 yields no candidates, a missing value the four
    // defaults. A number that does not decode also leaves just the defaults.
    if (stored && *stored == 0) return {};
    std::vector<HotkeyChord> chords;
    if (stored) {
        if (const auto chord = decodeHotkey(*stored)) chords.push_back(*chord);
    }
    for (const HotkeyChord chord : {HotkeyChord{control | alt, spaceKey}, HotkeyChord{control | shift, spaceKey},
                                    HotkeyChord{control | alt, 'K'}, HotkeyChord{alt | shift, 'K'}}) {
        // A stored chord that equals a default is tried once, in first place: stored
        // Ctrl+Shift+Space is followed by the other three.
        if (std::find(chords.begin(), chords.end(), chord) == chords.end()) chords.push_back(chord);
    }
    return chords;
}

HotkeyChoice chooseHotkey(const std::vector<HotkeyChord>& candidates,
                          const std::function<bool(HotkeyChord)>& tryRegister) {
    HotkeyChoice choice;
    for (size_t i = 0; i < candidates.size(); ++i) {
        // A successful call has already registered the chord, so the loop must stop here or a
        // second one would be taken as well.
        if (tryRegister(candidates[i])) {
            choice.chosen = candidates[i];
            break;
        }
        if (i == 0) choice.taken = candidates[0];
    }
    return choice;
}

bool reportsClash(const HotkeyChoice& choice, std::optional<uint32_t> reportedBefore) {
    // A null reportedBefore is unequal to any number, so the first clash is told; so is a clash of
    // a different preferred chord.
    return choice.taken && reportedBefore != encodeHotkey(*choice.taken);
}

std::u16string clashReport(const HotkeyChoice& choice) {
    if (!choice.taken) return {};
    const std::u16string taken = hotkeyText(*choice.taken) + u" is used by another program: ";
    if (choice.chosen) return taken + u"Kestrion opens with " + hotkeyText(*choice.chosen) + u".";
    return taken + u"no shortcut was free, so open Kestrion from its tray icon.";
}
