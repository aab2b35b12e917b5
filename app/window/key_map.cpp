#include "app/window/key_map.h"

#include <algorithm>

namespace {

SelectionMove moveOf(unsigned key) {
    switch (key) {
        case keys::up: return SelectionMove::Up;
        case keys::down: return SelectionMove::Down;
        case keys::pageUp: return SelectionMove::PageUp;
        case keys::pageDown: return SelectionMove::PageDown;
        default: return SelectionMove::None;
    }
}

}  // namespace

KeyCommand searchBoxKey(unsigned key, bool ctrl, bool shift) {
    if (key == keys::letterA && ctrl) return {KeyAction::SelectAllText};
    if (key == keys::del && !ctrl && !shift) return {KeyAction::ClearText};
    if (key == keys::enter) return {shift ? KeyAction::Reveal : KeyAction::Open};
    if (ctrl) return {};
    const SelectionMove move = moveOf(key);
    if (move != SelectionMove::None) return {KeyAction::MoveSelection, move};
    return {};
}

KeyCommand resultListKey(unsigned key, bool ctrl, bool shift) {
    if (key == keys::enter) return {shift ? KeyAction::Reveal : KeyAction::Open};
    if (key == keys::del && !ctrl && !shift) return {KeyAction::Delete};
    if (key == keys::f2 && !ctrl && !shift) return {KeyAction::Rename};
    if (key == keys::letterC && ctrl && !shift) return {KeyAction::CopyPath};
    if (key == keys::apps || (key == keys::f10 && shift && !ctrl)) return {KeyAction::ContextMenu};
    return {};
}

bool typedIntoSearchBox(char16_t unit) { return unit == u'\b' || (unit >= 0x20 && unit != 0x7F); }

int moveSelection(int current, int count, SelectionMove move, int pageRows) {
    if (count <= 0) return -1;
    const int last = count - 1;
    const int page = std::max(1, pageRows);
    if (current < 0 || current > last) return move == SelectionMove::End ? last : 0;
    switch (move) {
        case SelectionMove::Up: return std::max(0, current - 1);
        case SelectionMove::Down: return std::min(last, current + 1);
        case SelectionMove::PageUp: return std::max(0, current - page);
        case SelectionMove::PageDown: return std::min(last, current + page);
        case SelectionMove::Home: return 0;
        case SelectionMove::End: return last;
        case SelectionMove::None: break;
    }
    return current;
}
