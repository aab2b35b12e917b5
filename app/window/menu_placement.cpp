#include "app/window/menu_placement.h"

#include <algorithm>

MenuAnchor itemMenuAnchor(const Rect& row, const Rect& visibleList, std::optional<Point> cursor, int inset) {
    // A row scrolled half out of the list counts as far as it shows.
    Rect shown{std::max(row.left, visibleList.left), std::max(row.top, visibleList.top),
               std::min(row.right, visibleList.right), std::min(row.bottom, visibleList.bottom)};
    if (shown.empty()) shown = row;
    MenuAnchor anchor;
    anchor.exclude = shown;
    anchor.at.x = cursor && cursor->x >= shown.left && cursor->x < shown.right ? cursor->x
                                                                                : std::min(shown.left + inset, shown.right);
    anchor.at.y = shown.bottom;
    return anchor;
}
