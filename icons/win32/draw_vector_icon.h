// Paints a VectorIcon into a device context with GDI+: scaled uniformly to
// fit the target, centred, anti-aliased, each shape filled or outlined.
// GDI+ must have been started by the application. Keeps nothing between calls.
#pragma once

#include <windows.h>

#include <optional>

#include "icons/vector_icon.h"

// An override replaces every shape's stroke or fill colour (outlined shapes
// stay outlined); the window passes one colour for both to draw an icon in
// white, or none. A failing GDI+ call leaves that shape out; nothing is reported.
void drawVectorIcon(HDC dc, const RECT& target, const VectorIcon* icon, std::optional<IconColor> strokeOverride,
                    std::optional<IconColor> fillOverride);
