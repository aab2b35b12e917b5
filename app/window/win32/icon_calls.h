// The window's view of the icon set: a picture of a slot, or null while the
// slot is not loaded, and the accent colour of a category.
#pragma once

#include <windows.h>

#include "icons/icon_set.h"
#include "icons/win32/draw_vector_icon.h"

const VectorIcon* categoryIcon(int index, bool active);
const VectorIcon* folderButtonIcon(int slot);
const VectorIcon* logoIconIfLoaded();
COLORREF categoryAccent(int index);
