// The icon readers and the path-markup interpreter on arbitrary text: never a
// crash or a hang, and an accepted drawing keeps the promises the drawing
// relies on (a positive size, at least one shape, each shape drawable).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/core/text.h"
#include "icons/icon_fitting.h"
#include "icons/path_markup.h"
#include "icons/svg_reader.h"
#include "icons/xaml_reader.h"

namespace {

void checkAccepted(const VectorIcon& icon, bool svg) {
    if (!(icon.width > 0) || !(icon.height > 0) || icon.shapes.empty()) std::abort();
    size_t calls = 0;
    PathRecorder recorder;
    recorder.startFigure = [&] { ++calls; };
    recorder.line = [&](IconPoint, IconPoint) { ++calls; };
    recorder.bezier = [&](IconPoint, IconPoint, IconPoint, IconPoint) { ++calls; };
    recorder.closeFigure = [&] { ++calls; };
    for (const VectorShape& shape : icon.shapes) {
        switch (shape.kind) {
            case ShapeKind::Path:
                if (shape.pathData.empty()) std::abort();
                calls = 0;
                interpretPathMarkup(shape.pathData, recorder);
                // Every call consumes at least one character of the markup.
                if (calls > shape.pathData.size()) std::abort();
                break;
            case ShapeKind::Rectangle:
                if (svg && !(shape.width > 0 && shape.height > 0)) std::abort();
                break;
            case ShapeKind::Ellipse:
                if (svg && !(shape.width > 0)) std::abort();
                break;
            case ShapeKind::Polyline:
                if (shape.points.size() < (svg ? 2u : 1u)) std::abort();
                break;
            case ShapeKind::Line:
                break;
            default:
                std::abort();
        }
    }
    const IconRect targets[] = {{0, 0, 1, 1}, {0, 0, 48, 32}, {-5, 7, 19, 26}};
    for (const IconRect& target : targets) {
        const auto fit = fitIcon(&icon, target);
        if (!fit || fit->width < 1 || fit->height < 1) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string text = utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size));
    VectorIcon icon;
    if (readSvgIcon(text, icon)) checkAccepted(icon, true);
    if (readXamlIcon(text, icon)) checkAccepted(icon, false);
    PathRecorder ignore;
    ignore.startFigure = [] {};
    ignore.line = [](IconPoint, IconPoint) {};
    ignore.bezier = [](IconPoint, IconPoint, IconPoint, IconPoint) {};
    ignore.closeFigure = [] {};
    interpretPathMarkup(text, ignore);
    return 0;
}
