#include "icons/path_markup.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "base/utf_text.h"

namespace {

std::ostream& operator<<(std::ostream& out, IconPoint p) { return out << p.x << ',' << p.y; }

// The recorder's calls as one line of text, e.g. "M L0,0>10,0 Z".
std::string record(std::u16string_view markup) {
    std::ostringstream calls;
    PathRecorder recorder;
    recorder.startFigure = [&] { calls << " M"; };
    recorder.line = [&](IconPoint from, IconPoint to) { calls << " L" << from << '>' << to; };
    recorder.bezier = [&](IconPoint from, IconPoint c1, IconPoint c2, IconPoint to) {
        calls << " C" << from << '>' << c1 << '>' << c2 << '>' << to;
    };
    recorder.closeFigure = [&] { calls << " Z"; };
    interpretPathMarkup(markup, recorder);
    const std::string text = calls.str();
    return text.empty() ? text : text.substr(1);
}

}  // namespace

TEST(PathMarkup, RecordsEachCommand) {
    struct Case {
        const char* markup;
        const char* calls;
    };
    const Case cases[] = {
        // A second pair after L repeats it.
        {"M 0 0 L 10 0 10 10 Z", "M L0,0>10,0 L10,0>10,10 Z"},
        // Pairs after M draw lines; relative commands start from the current point.
        {"m 5 5 l 5 0", "M L5,5>10,5"},
        {"M1,1 2,2 m1 1 1 1", "M L1,1>2,2 M L3,3>4,4"},
        {"M2 3 H 7 h-2 V 1 v4", "M L2,3>7,3 L7,3>5,3 L5,3>5,1 L5,1>5,5"},
        // S takes the current point as its first control point, not a reflection.
        {"M0,0 C 0,5 5,10 10,10 S 20,5 20,0", "M C0,0>0,5>5,10>10,10 C10,10>10,10>20,5>20,0"},
        {"M10 10 c 1 1 2 2 3 3 s 1 0 2 0", "M C10,10>11,11>12,12>13,13 C13,13>13,13>14,13>15,13"},
        // Close returns to the figure's start; a new line starts from there.
        {"M1 1 L5 1 z L1 5", "M L1,1>5,1 Z L1,1>1,5"},
        {"M0 0L10-5", "M L0,0>10,-5"},
        {"M0 0 L1.5.5", "M L0,0>1.5,0.5"},
        {"  M 0 0 L 10 10 A 5 5 0 0 1 20 20 L 30 30", "M L0,0>10,10"},
        {"F1 M0 0 L1 1", ""},
        {"5 5 L1 1", ""},
        {"M 0 0 L 10 0 Z 5", "M L0,0>10,0 Z"},
        {"M 0 0 L 10 0 Q 1 1 2 2", "M L0,0>10,0"},
        {"M 0 0 L 10", "M"},
        {"M 0 0 C 1 1 2", "M"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(record(utf8ToWide(c.markup)), c.calls) << c.markup;
}
