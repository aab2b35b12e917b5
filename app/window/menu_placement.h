// Where the context menu of a result opens: at the row, not above the
// cursor, so it covers neither the row nor the controls above the list. The
// menu goes below the row; the row is the rectangle the menu must not cover,
// so the system puts it above when there is no room below.
#pragma once

#include <optional>

#include "app/window/geometry.h"

struct MenuAnchor {
    Point at;      // the menu's top-left corner when it opens below
    Rect exclude;  // the row as far as it is visible
};

// row and visibleList in screen pixels. A mouse click gives the cursor, whose
// x is kept when it lies on the row; the keyboard gives none, and the menu
// starts inset pixels into the row.
MenuAnchor itemMenuAnchor(const Rect& row, const Rect& visibleList, std::optional<Point> cursor, int inset);
