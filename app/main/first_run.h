// The first start: the popup shows once beside the tray with a line that says
// where Kestrion lives and how to reach it.
#pragma once

#include <string>

// hotkey: the global hotkey's text, empty when none is registered.
std::u16string firstRunHint(const std::u16string& hotkey);
