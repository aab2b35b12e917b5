// One font size for the category labels that lets the widest of them fit its
// cell: a wider system font (or a longer name) shrinks all labels together,
// so no label is set smaller than its neighbours.
#pragma once

#include <functional>

// The largest height from preferred down to smallest at which widestAt(height)
// (the widest label's width in pixels at that font height) fits in available
// pixels; smallest when none does (the labels are then cut with an ellipsis).
int fitLabelHeight(int preferred, int smallest, int available, const std::function<int(int height)>& widestAt);
