// The icon readers and the path-markup interpreter on arbitrary text: never a
// crash or a hang, and an accepted drawing keeps the promises the drawing
// relies on (a positive size, at least one shape, each shape drawable, and
// every coordinate mappable to pixels at any target size). The path recorded
// from any markup is connected: each segment starts where the one before
// ended, or after a close where its figure began.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/utf_text.h"
#include "icons/icon_fitting.h"
#include "icons/path_markup.h"
#include "icons/svg_reader.h"
#include "icons/xaml_reader.h"

namespace {

// Bit for bit, so that NaN coordinates ("nan" reads as a number) compare too.
bool same(IconPoint a, IconPoint b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct PathTrace {
    bool endKnown = true;  // a path starts at the origin
    IconPoint end;
    bool startKnown = true;
    IconPoint start;
    bool moved = false;  // a figure began; its first segment shows where

    void segment(IconPoint from, IconPoint to) {
        if (endKnown && !same(from, end)) std::abort();
        if (moved) {
            start = from;
            startKnown = true;
            moved = false;
        }
        end = to;
        endKnown = true;
    }
};

void checkConnected(std::u16string_view markup) {
    PathTrace trace;
    PathRecorder recorder;
    recorder.startFigure = [&] {
        trace.endKnown = false;
        trace.startKnown = false;
        trace.moved = true;
    };
    recorder.line = [&](IconPoint from, IconPoint to) { trace.segment(from, to); };
    recorder.bezier = [&](IconPoint from, IconPoint, IconPoint, IconPoint to) { trace.segment(from, to); };
    recorder.closeFigure = [&] {
        trace.end = trace.start;
        trace.endKnown = trace.startKnown;
    };
    interpretPathMarkup(markup, recorder);
}

// Every coordinate of every shape through the fit, as the drawing does.
void mapShapes(const VectorIcon& icon, const IconFit& fit) {
    PathRecorder recorder;
    recorder.startFigure = [] {};
    recorder.line = [&](IconPoint from, IconPoint to) {
        mapPoint(fit, from);
        mapPoint(fit, to);
    };
    recorder.bezier = [&](IconPoint from, IconPoint control1, IconPoint control2, IconPoint to) {
        mapPoint(fit, from);
        mapPoint(fit, control1);
        mapPoint(fit, control2);
        mapPoint(fit, to);
    };
    recorder.closeFigure = [] {};
    for (const VectorShape& shape : icon.shapes) {
        mapPoint(fit, {shape.x, shape.y});
        mapPoint(fit, {shape.x1, shape.y1});
        mapPoint(fit, {shape.x2, shape.y2});
        mapLength(fit, shape.strokeWidth);
        for (const IconPoint& point : shape.points) mapPoint(fit, point);
        if (shape.kind == ShapeKind::Rectangle) roundedRectangleCorners(fit, shape);
        if (shape.kind == ShapeKind::Path) interpretPathMarkup(shape.pathData, recorder);
    }
}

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
    const IconRect targets[] = {{0, 0, 1, 1}, {0, 0, 48, 32}, {-5, 7, 19, 26}, {3, -7, 4, 200000}, {0, 0, 1 << 20, 1 << 20}};
    for (const IconRect& target : targets) {
        const auto fit = fitIcon(&icon, target);
        if (!fit || fit->width < 1 || fit->height < 1) std::abort();
        mapShapes(icon, *fit);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string text = utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size));
    VectorIcon icon;
    if (readSvgIcon(text, icon)) checkAccepted(icon, true);
    if (readXamlIcon(text, icon)) checkAccepted(icon, false);
    checkConnected(text);
    return 0;
}
