#include "engine/index/path_text.h"

std::u16string_view fileNameOf(std::u16string_view path) {
    // A plain backward scan: searches call this for every record, and
    // find_last_of with a set costs several times more per unit.
    size_t start = path.size();
    while (start > 0 && path[start - 1] != u'\\' && path[start - 1] != u'/') --start;
    return path.substr(start);
}

std::u16string extensionOf(std::u16string_view name) {
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
    std::u16string extension(name.substr(dot + 1));
    for (char16_t& unit : extension) {
        if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
    }
    return extension;
}
