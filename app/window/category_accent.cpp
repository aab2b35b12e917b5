#include "app/window/category_accent.h"

IconColor categoryAccentOf(const VectorIcon& activePicture) {
    for (const VectorShape& shape : activePicture.shapes) {
        if (shape.strokeColor != unsetStrokeColor) return shape.strokeColor;
        if (shape.hasFill) return shape.fillColor;
    }
    return defaultAccent;
}
