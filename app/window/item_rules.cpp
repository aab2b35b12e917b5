#include "app/window/item_rules.h"

#include "base/white_space.h"

RenameCheck checkNewName(std::u16string_view text, std::u16string_view currentName, std::u16string& newName) {
    newName.assign(trimWhiteSpace(text));
    if (newName.empty()) return RenameCheck::Empty;
    if (newName == currentName) return RenameCheck::Unchanged;
    if (newName.find_first_of(u"<>:\"/\\|?*") != std::u16string::npos) return RenameCheck::InvalidCharacters;
    return RenameCheck::Accepted;
}

size_t renameSelectionEnd(std::u16string_view name, bool isFolder) {
    if (isFolder) return name.size();
    const size_t dot = name.rfind(u'.');
    return dot == std::u16string_view::npos || dot == 0 ? name.size() : dot;
}

std::u16string renamedPath(std::u16string_view fullPath, std::u16string_view newName) {
    const size_t slash = fullPath.rfind(u'\\');
    if (slash == std::u16string_view::npos) return std::u16string(newName);
    std::u16string path(fullPath.substr(0, slash));
    path += u'\\';
    path += newName;
    return path;
}

std::u16string deleteQuestion(std::u16string_view name) {
    std::u16string text = u"Move '";
    text += name;
    text += u"' to the Recycle Bin?";
    return text;
}

std::u16string revealParameters(std::u16string_view fullPath, bool isFolder) {
    std::u16string parameters = isFolder ? u"\"" : u"/select,\"";
    parameters += fullPath;
    parameters += u'"';
    return parameters;
}
