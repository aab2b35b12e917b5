// The colour a category button takes from its active picture.
#pragma once

#include "icons/vector_icon.h"

// Going through the shapes in order: the first stroke colour of a shape's
// own (not the unset marker), or the fill of a filled shape without one;
// fallback when no shape gives a colour.
IconColor iconAccentColor(const VectorIcon& icon, IconColor fallback);
