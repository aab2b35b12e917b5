/*
 * Turns path markup into calls on a PathRecorder in a single pass, building no path itself.
 * MarkupReader walks a view of the text and owns the reading position; the main loop picks a
 * command, reads its numbers and reports the step in absolute coordinates. The current point, the
 * start of the figure and the last command carry over from one step to the next. A step is
 * reported after its numbers have been read, so a command cut off halfway records nothing.
 */
#include "icons/path_markup.h"

#include "icons/icon_text.h"

namespace {

bool isSeparator(char16_t unit) { return unit == u',' || isBlankUnit(unit); }

bool isLetter(char16_t unit) { return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z'); }

struct MarkupReader {
    std::u16string_view text;
    size_t position = 0;

    void skipSeparators() {
        while (position < text.size() && isSeparator(text[position])) ++position;
    }

    bool number(float& value) {
        skipSeparators();
        return readNumber(text, position, value);
    }

    // Reads x before y. A failure can leave value half read, so callers must drop it.
    bool point(IconPoint& value) { return number(value.x) && number(value.y); }
};

IconPoint offsetBy(IconPoint point, IconPoint origin) { return {point.x + origin.x, point.y + origin.y}; }

}  // namespace

void interpretPathMarkup(std::u16string_view markup, const PathRecorder& recorder) {
    MarkupReader reader{markup};
    IconPoint current;
    IconPoint figureStart;
    char16_t command = 0;
    for (;;) {
        reader.skipSeparators();
        if (reader.position >= markup.size()) return;
        const char16_t unit = markup[reader.position];
        if (isLetter(unit)) {
            // The command stays in force until another letter replaces it, so "L 1 1 2 2" draws
            // two lines.
            command = unit;
            ++reader.position;
        } else if (command == 0 || command == u'Z' || command == u'z') {
            // A number before the first command, or after a close, ends the path.
            return;
        }

        const bool relative = command >= u'a' && command <= u'z';
        const IconPoint origin = relative ? current : IconPoint{};
        switch (command) {
            case u'M':
            case u'm': {
                IconPoint to;
                if (!reader.point(to)) return;
                // Chained moves are relative to the point before them: "m 1 1 2 2" starts at (1,1)
                // and draws to (3,3).
                current = figureStart = offsetBy(to, origin);
                recorder.startFigure();
                command = relative ? u'l' : u'L';  // further pairs draw lines
                break;
            }
            case u'L':
            case u'l':
            case u'H':
            case u'h':
            case u'V':
            case u'v': {
                // Starting from the current point lets H and V replace one coordinate and keep the
                // other: "h 5" at (10,20) goes to (15,20).
                IconPoint to = current;
                // Setting this bit maps 'H' (0x48) to 'h' (0x68) and leaves lower case alone, so
                // one test serves both forms.
                const char16_t kind = command | 0x20;  // lower case
                if (kind == u'l') {
                    if (!reader.point(to)) return;
                    to = offsetBy(to, origin);
                } else if (!reader.number(kind == u'h' ? to.x : to.y)) {
                    return;
                } else if (kind == u'h') {
                    to.x += origin.x;
                } else {
                    to.y += origin.y;
                }
                recorder.line(current, to);
                current = to;
                break;
            }
            case u'C':
            case u'c': {
                IconPoint control1, control2, to;
                if (!reader.point(control1) || !reader.point(control2) || !reader.point(to)) return;
                // Both control points and the end are relative to the curve's start, so current
                // may change only after the call.
                to = offsetBy(to, origin);
                recorder.bezier(current, offsetBy(control1, origin), offsetBy(control2, origin), to);
                current = to;
                break;
            }
            case u'S':
            case u's': {
                // The first control point is the current point itself; the
                // previous curve's control point is not reflected.
                IconPoint control2, to;
                if (!reader.point(control2) || !reader.point(to)) return;
                to = offsetBy(to, origin);
                recorder.bezier(current, current, offsetBy(control2, origin), to);
                current = to;
                break;
            }
            case u'Z':
            case u'z':
                recorder.closeFigure();
                // A relative command after a close counts from the figure's start, not from the
                // last point drawn.
                current = figureStart;
                break;
            default:
                return;
        }
    }
}
