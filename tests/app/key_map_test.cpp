/*
 * Checks how keys become commands and how a selection move becomes a row index. The same key
 * depends on where the focus is: Delete clears the text in the search box but acts on the selected
 * row in the list. An empty command leaves the key to the control, and typed characters in the
 * list are sorted into those meant for the box and those that are not.
 */
#include "app/window/key_map.h"

#include <gtest/gtest.h>

namespace {

TEST(KeyMap, SearchBoxMovesTheListAndOpensWhileTypingGoesToTheText) {
    // Modifiers must match exactly: plain Down moves the selection but Ctrl+Down gives no command,
    // and Shift+Delete does not clear the text.
    const struct {
        unsigned key;
        bool ctrl, shift;
        KeyCommand command;
    } cases[] = {
        {keys::down, false, false, {KeyAction::MoveSelection, SelectionMove::Down}},
        {keys::up, false, false, {KeyAction::MoveSelection, SelectionMove::Up}},
        {keys::pageDown, false, false, {KeyAction::MoveSelection, SelectionMove::PageDown}},
        {keys::pageUp, false, false, {KeyAction::MoveSelection, SelectionMove::PageUp}},
        {keys::enter, false, false, {KeyAction::Open}},
        {keys::enter, false, true, {KeyAction::Reveal}},
        {keys::letterA, true, false, {KeyAction::SelectAllText}},
        {keys::del, false, false, {KeyAction::ClearText}},  // Delete in the box keeps its meaning
        // Editing keys stay with the box.
        {keys::home, false, false, {}},
        {keys::end, false, false, {}},
        {keys::letterA, false, false, {}},
        {keys::letterC, true, false, {}},
        {keys::f2, false, false, {}},
        {keys::down, true, false, {}},
        {keys::del, false, true, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(searchBoxKey(c.key, c.ctrl, c.shift), c.command) << c.key;
}

TEST(KeyMap, ListActsOnTheSelectedRow) {
    // Down and Home give no action here, although Down is a command in the search box. Ctrl+Delete
    // must not delete, and F10 opens the menu only with Shift.
    const struct {
        unsigned key;
        bool ctrl, shift;
        KeyAction action;
    } cases[] = {
        {keys::del, false, false, KeyAction::Delete},      {keys::f2, false, false, KeyAction::Rename},
        {keys::letterC, true, false, KeyAction::CopyPath}, {keys::apps, false, false, KeyAction::ContextMenu},
        {keys::f10, false, true, KeyAction::ContextMenu},  {keys::enter, false, false, KeyAction::Open},
        {keys::enter, false, true, KeyAction::Reveal},     {keys::letterC, false, false, KeyAction::None},
        {keys::f10, false, false, KeyAction::None},        {keys::home, false, false, KeyAction::None},
        {keys::down, false, false, KeyAction::None},       {keys::del, true, false, KeyAction::None},
    };
    for (const auto& c : cases) EXPECT_EQ(resultListKey(c.key, c.ctrl, c.shift).action, c.action) << c.key;
}

TEST(KeyMap, SelectionMovesStayInsideTheRows) {
    // A current row of -1 means no selection, and the first Down or Up then picks row 0. Other
    // moves are clamped: from 48 of 50 a page of 9 would reach 57 and stops at 49, and from 3 a
    // page up stops at 0. An empty list always yields -1.
    const struct {
        int current, count;
        SelectionMove move;
        int pageRows, expected;
    } cases[] = {
        {-1, 5, SelectionMove::Down, 9, 0},   {-1, 5, SelectionMove::Up, 9, 0},  {-1, 5, SelectionMove::End, 9, 4},
        {0, 5, SelectionMove::Down, 9, 1},    {4, 5, SelectionMove::Down, 9, 4}, {0, 5, SelectionMove::Up, 9, 0},
        {2, 50, SelectionMove::PageDown, 9, 11}, {48, 50, SelectionMove::PageDown, 9, 49},
        {20, 50, SelectionMove::PageUp, 9, 11},  {3, 50, SelectionMove::PageUp, 9, 0},
        {3, 50, SelectionMove::PageDown, 0, 4},  // no page known: one row
        {7, 5, SelectionMove::Down, 9, 0},    // a stale selection past the end starts again
        {0, 0, SelectionMove::Down, 9, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(moveSelection(c.current, c.count, c.move, c.pageRows), c.expected)
            << c.current << " of " << c.count << " move " << static_cast<int>(c.move);
    }
}

TEST(KeyMap, TextTypedInTheListGoesToTheBox) {
    // Backspace is a control character but still counts as typing, because it edits the text in
    // the box.
    for (char16_t unit : {u'a', u'Z', u' ', u'*', u'\u00E9', u'\b'}) EXPECT_TRUE(typedIntoSearchBox(unit)) << static_cast<int>(unit);
    // Enter, Tab, Escape and Ctrl combinations (Ctrl+C is 3) stay the list's.
    for (char16_t unit : {u'\r', u'\t', u'\x1B', u'\x03', u'\x7F'}) EXPECT_FALSE(typedIntoSearchBox(unit)) << static_cast<int>(unit);
}

}  // namespace
