// The global hotkey's rules: its text, how it is stored, which chord to take
// when the preferred one belongs to another program, and when to say so.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Modifier bits as RegisterHotKey takes them.
namespace hotkeyModifier {
constexpr unsigned alt = 0x1;
constexpr unsigned control = 0x2;
constexpr unsigned shift = 0x4;
constexpr unsigned win = 0x8;
}  // namespace hotkeyModifier

struct HotkeyChord {
    unsigned modifiers = 0;
    unsigned key = 0;  // a virtual-key code
    bool operator==(const HotkeyChord&) const = default;
};

// "Ctrl+Alt+Space": modifiers in the order Ctrl, Alt, Shift, Win.
std::u16string hotkeyText(HotkeyChord chord);

// The registry's form: modifiers in the high word, the key in the low word.
// 0 means switched off.
uint32_t encodeHotkey(HotkeyChord chord);
// Null for 0 and for values that name no usable chord (no modifier, no key,
// unknown modifier bits).
std::optional<HotkeyChord> decodeHotkey(uint32_t value);

// The chords to try in order: the stored one, then the defaults (Ctrl+Alt+
// Space first). Empty when the stored value is 0 (the user switched it off).
std::vector<HotkeyChord> hotkeyCandidates(std::optional<uint32_t> stored);

struct HotkeyChoice {
    std::optional<HotkeyChord> chosen;  // registered; null when every chord was taken
    std::optional<HotkeyChord> taken;   // the preferred chord, when another program holds it
};

// Tries the candidates in order until one registers.
HotkeyChoice chooseHotkey(const std::vector<HotkeyChord>& candidates,
                          const std::function<bool(HotkeyChord)>& tryRegister);

// A clash is told once: when the preferred chord is taken and that same
// clash (the encoded chord, stored) was not told before.
bool reportsClash(const HotkeyChoice& choice, std::optional<uint32_t> reportedBefore);

// The line that tells it.
std::u16string clashReport(const HotkeyChoice& choice);
