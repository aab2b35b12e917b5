// Layout of the About box: five text lines centred between the header band
// and the OK button, and the logo and name centred together in the header.
#pragma once

#include <array>

#include "app/window/geometry.h"

constexpr int aboutLineCount = 5;
constexpr int aboutHeaderDip = 68;

struct AboutLayout {
    std::array<Rect, aboutLineCount> lines{};
    Rect okButton;
};

// widestText: the widest of the five line texts in pixels (0 when none).
AboutLayout layoutAbout(int clientWidth, int clientHeight, int dpi, int widestText);

struct AboutHeader {
    Rect logo;  // relative to the client area
    int nameLeft = 0;
    int nameWidth = 0;
};

AboutHeader placeAboutHeader(int clientWidth, int dpi, int nameWidth);

// Where the About box of width x height opens: centred on the popup when it
// is shown, else on the work area, and kept inside the work area.
Point placeAboutBox(const Rect* popup, const Rect& workArea, int width, int height);
