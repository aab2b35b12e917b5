// Placeholder until the icon readers and the icon set are built: no slot is
// ever loaded, so the window draws its fallbacks.
#include "app/window/win32/icon_calls.h"

void loadIconSet() {}
void freeIconSet() {}
const VectorIcon* categoryIcon(int, bool) { return nullptr; }
const VectorIcon* folderButtonIcon(int) { return nullptr; }
const VectorIcon* logoIconIfLoaded() { return nullptr; }
void drawVectorIcon(HDC, const RECT&, const VectorIcon*, std::optional<COLORREF>, std::optional<COLORREF>) {}
COLORREF categoryAccent(int) { return RGB(0x78, 0x56, 0xFF); }
