#include "app/window/text_ellipsis.h"

#include <vector>

namespace {

bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Where the path's first part ends: after "C:\" or "\\server\share\".
size_t headLength(std::u16string_view path) {
    size_t skip = 0;
    int parts = 1;
    if (path.substr(0, 2) == u"\\\\") {
        skip = 2;
        parts = 2;
    }
    size_t at = skip;
    for (int i = 0; i < parts; ++i) {
        at = path.find(u'\\', at);
        if (at == std::u16string_view::npos) return path.size();
        ++at;
    }
    return at;
}

}  // namespace

std::u16string endEllipsis(std::u16string_view text, int width, const TextWidth& measure) {
    if (measure(text) <= width) return std::u16string(text);
    // The longest start that fits with the mark after it: widths grow with length.
    size_t low = 0, high = text.size();
    while (low < high) {
        const size_t mid = (low + high + 1) / 2;
        std::u16string candidate(text.substr(0, mid));
        candidate += ellipsis;
        if (measure(candidate) <= width) low = mid;
        else high = mid - 1;
    }
    if (low > 0 && low < text.size() && isLowSurrogate(text[low])) --low;
    std::u16string cut(text.substr(0, low));
    cut += ellipsis;
    return cut;
}

std::u16string pathEllipsis(std::u16string_view path, int width, const TextWidth& measure) {
    if (measure(path) <= width) return std::u16string(path);
    const size_t head = headLength(path);
    // The starts of the parts after the head, last first.
    std::vector<size_t> starts;
    for (size_t at = path.size(); at > head;) {
        const size_t separator = path.rfind(u'\\', at - 1);
        if (separator == std::u16string_view::npos || separator < head) break;
        starts.push_back(separator + 1);
        at = separator;
    }
    const std::u16string prefix = std::u16string(path.substr(0, head)) + ellipsis + u'\\';
    std::u16string best;
    for (size_t start : starts) {
        std::u16string candidate = prefix + std::u16string(path.substr(start));
        if (measure(candidate) > width) break;
        best = std::move(candidate);
    }
    if (!best.empty()) return best;
    // No folders to leave out: the end is cut.
    if (starts.empty()) return endEllipsis(path, width, measure);
    // Not even the last part fits beside the head: keep the head and cut the rest.
    return endEllipsis(prefix + std::u16string(path.substr(starts.front())), width, measure);
}
