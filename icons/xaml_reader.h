// Reader of XAML drawings as drawing programs export them: a Canvas named
// Layer_2 holding Rectangle, Ellipse, Line, Polyline and Path elements.
#pragma once

#include <string_view>

#include "icons/vector_icon.h"

// Resets icon, then fills it from the file. False when the file is not an
// accepted drawing (no Layer_2 canvas, no positive size, no kept shape); the
// caller then discards the half-filled icon.
bool loadXamlIcon(std::u16string_view path, VectorIcon& icon);

// The same on text already read (what loadXamlIcon does after reading).
bool readXamlIcon(std::u16string_view text, VectorIcon& icon);
