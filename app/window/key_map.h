// What a key does in the search box and in the result list. The box keeps
// the focus while Up, Down, Page Up and Page Down move the list's selection,
// as launchers do; the list acts on its selected row.
#pragma once

#include <cstdint>

// The virtual-key codes these rules use (the platform's values).
namespace keys {
constexpr unsigned enter = 0x0D;
constexpr unsigned escape = 0x1B;
constexpr unsigned pageUp = 0x21;
constexpr unsigned pageDown = 0x22;
constexpr unsigned end = 0x23;
constexpr unsigned home = 0x24;
constexpr unsigned up = 0x26;
constexpr unsigned down = 0x28;
constexpr unsigned del = 0x2E;
constexpr unsigned apps = 0x5D;  // the context-menu key
constexpr unsigned f2 = 0x71;
constexpr unsigned f10 = 0x79;
constexpr unsigned letterA = 'A';
constexpr unsigned letterC = 'C';
}  // namespace keys

enum class KeyAction {
    None,           // the control's own handling
    MoveSelection,  // see SelectionMove
    Open,
    Reveal,
    SelectAllText,
    ClearText,
    Delete,
    Rename,
    CopyPath,
    ContextMenu,
};

enum class SelectionMove { None, Up, Down, PageUp, PageDown, Home, End };

struct KeyCommand {
    KeyAction action = KeyAction::None;
    SelectionMove move = SelectionMove::None;
    bool operator==(const KeyCommand&) const = default;
};

// Every key not named here edits the text as usual.
KeyCommand searchBoxKey(unsigned key, bool ctrl, bool shift);

// Home, End and the arrows keep the list's own handling.
KeyCommand resultListKey(unsigned key, bool ctrl, bool shift);

// A character typed while the list has the focus that belongs in the search
// box (text and Backspace), so that typing is never lost.
bool typedIntoSearchBox(char16_t unit);

// The selected row after a move among count rows; pageRows rows fill a page.
// With nothing selected every move lands on the first row, End on the last.
// -1 when there are no rows.
int moveSelection(int current, int count, SelectionMove move, int pageRows);
