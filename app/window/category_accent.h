// The accent colour of a category toggle, taken from the shapes of its
// active picture.
#pragma once

#include "icons/vector_icon.h"

inline constexpr IconColor defaultAccent = iconRgb(0x78, 0x56, 0xFF);

// The first shape with a stroke colour of its own gives it; a shape without
// one but filled gives its fill; otherwise the default accent.
IconColor categoryAccentOf(const VectorIcon& activePicture);
