/*
 * Looks up pictures in the shared icon slots and returns borrowed pointers, with null for a number
 * out of range or a slot not loaded. The accent colour is taken from a category's active picture.
 */
#include "app/window/win32/icon_calls.h"

#include "icons/icon_accent.h"

const VectorIcon* categoryIcon(int index, bool active) {
    const IconSlots& slots = iconSlots();
    if (index < 0 || index >= static_cast<int>(categoryIconCount) || !slots.categoryIconLoaded[index]) return nullptr;
    const CategoryIconPair& pair = slots.categoryIcons[index];
    return active ? pair.active.get() : pair.normal.get();
}

const VectorIcon* folderButtonIcon(int slot) {
    const IconSlots& slots = iconSlots();
    if (slot < 0 || slot > 1 || !slots.folderButtonIconLoaded[slot]) return nullptr;
    return slots.folderButtonIcons[slot].get();
}

const VectorIcon* logoIconIfLoaded() {
    const IconSlots& slots = iconSlots();
    return slots.logoIconLoaded ? slots.logoIcon.get() : nullptr;
}

// Gives a colour even for a bad index or a missing picture: defaultAccent stands in.
COLORREF categoryAccent(int index) {
    constexpr IconColor defaultAccent = iconRgb(0x78, 0x56, 0xFF);
    const VectorIcon* active = categoryIcon(index, true);
    return active ? iconAccentColor(*active, defaultAccent) : defaultAccent;
}
