/*
 * Picks one representative colour from a drawing, where stroke beats fill only within one shape.
 */
#include "icons/icon_accent.h"

IconColor iconAccentColor(const VectorIcon& icon, IconColor fallback) {
    for (const VectorShape& shape : icon.shapes) {
        if (shape.strokeColor != unsetStrokeColor) return shape.strokeColor;
        if (shape.hasFill) return shape.fillColor;
    }
    return fallback;
}
