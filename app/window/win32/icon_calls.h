// The window's view of the icon set: load and free the slots, look up a
// picture (null when its slot is not loaded), draw one, and the accent colour
// of a category.
#pragma once

#include <windows.h>

#include <optional>

struct VectorIcon;

void loadIconSet();
void freeIconSet();

const VectorIcon* categoryIcon(int index, bool active);
const VectorIcon* folderButtonIcon(int slot);
const VectorIcon* logoIconIfLoaded();

void drawVectorIcon(HDC dc, const RECT& target, const VectorIcon* icon, std::optional<COLORREF> strokeOverride,
                    std::optional<COLORREF> fillOverride);

// The colour of the first shape of the active picture with a stroke colour of
// its own (or a filled one's fill); #7856FF when none.
COLORREF categoryAccent(int index);
