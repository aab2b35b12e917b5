/*
 * Builds each progress line as text and hands it to draw, which replaces the previous one on
 * stderr. draw records that a line is showing, and finish erases only then, so a second finish
 * writes nothing.
 */
#include "cli/progress_bar.h"

#include <algorithm>
#include <cstdio>

#include "cli/console.h"

namespace {
constexpr int barWidth = 30;
}

ProgressBar::ProgressBar() : enabled_(isTerminal(stderr)) {}

void ProgressBar::percent(double value, const std::string& label) {
    // 50 fills 15 of the 30 cells; the clamp keeps both append counts from going negative.
    const int filled = static_cast<int>(std::clamp(value, 0.0, 100.0) * barWidth / 100.0);
    char share[16];
    std::snprintf(share, sizeof share, "%6.2f%%", std::clamp(value, 0.0, 100.0));
    std::string line(1, '[');
    line.append(filled, '#').append(barWidth - filled, '.').append("] ").append(share).append("  ").append(label);
    draw(line);
}

void ProgressBar::count(const std::string& label) {
    std::string bar(barWidth, '.');
    const unsigned span = 2 * (barWidth - 3);
    // The marker runs to column 27 and back in 54 ticks, so its three cells stay inside the bar:
    // tick 26 gives 26, tick 27 gives 27, tick 53 gives 1, tick 54 gives 0.
    const unsigned position = tick_ % span < barWidth - 3 ? tick_ % span : span - tick_ % span;
    bar.replace(position, 3, "###");
    ++tick_;
    std::string line(1, '[');
    line.append(bar).append("] ").append(label);
    draw(line);
}

void ProgressBar::draw(const std::string& line) {
    if (!enabled_) return;
    std::fprintf(stderr, "\r\x1b[2K%s", line.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressBar::finish() {
    if (!drawn_) return;
    std::fprintf(stderr, "\r\x1b[2K");
    std::fflush(stderr);
    drawn_ = false;
}
