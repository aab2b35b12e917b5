// The path markup of both readers (move, line, horizontal, vertical, cubic,
// smooth cubic, close; absolute upper case, relative lower case) turned into
// the four operations a GDI+ path needs. Interpretation stops at the first
// thing it does not understand (arcs, quadratic curves, XAML's F0/F1 prefix,
// a number where no command can repeat); what was recorded until then stays.
#pragma once

#include <functional>
#include <string_view>

#include "icons/vector_icon.h"

// Receives the path in drawing units.
struct PathRecorder {
    std::function<void()> startFigure;
    std::function<void(IconPoint from, IconPoint to)> line;
    std::function<void(IconPoint from, IconPoint control1, IconPoint control2, IconPoint to)> bezier;
    std::function<void()> closeFigure;
};

void interpretPathMarkup(std::u16string_view markup, const PathRecorder& recorder);
