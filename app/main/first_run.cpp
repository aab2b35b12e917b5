/*
 * Words the first-start hint, falling back to the tray icon without a hotkey.
 */
#include "app/main/first_run.h"

std::u16string firstRunHint(const std::u16string& hotkey) {
    if (hotkey.empty()) return u"Kestrion stays in the tray: click its icon to search.";
    return u"Kestrion stays in the tray: press " + hotkey + u" to search from anywhere.";
}
