#include "engine/index/path_text.h"

std::u16string_view fileNameOf(std::u16string_view path) {
    const size_t separator = path.find_last_of(u"\\/");
    if (separator == std::u16string_view::npos) return path;
    return path.substr(separator + 1);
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
