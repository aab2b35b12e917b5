#include "app/window/scope_query.h"

namespace {

bool isAsciiAlnum(char16_t unit) {
    return (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
}

}  // namespace

std::u16string scopedQuery(std::u16string_view query, std::u16string_view scopeFolder) {
    if (scopeFolder.empty()) return std::u16string(query);
    // Quoted: a folder may hold blanks. No path holds a double quote.
    std::u16string scoped = u"regex:\"^";
    for (const char16_t unit : scopeFolder) {
        // Every other ASCII character escaped stands for itself.
        if (unit < 0x80 && !isAsciiAlnum(unit)) scoped += u'\\';
        scoped += unit;
    }
    // At the folder's end: a backslash or the end of the path (the folder's
    // own row), said without an alternation, which would keep the engine from
    // narrowing the records to those holding the folder's name.
    if (scopeFolder.back() != u'\\') scoped += u"(?![^\\\\])";
    scoped += u"\" ";
    scoped += query;
    return scoped;
}
