// The checks and texts of the item commands that need no window: the new
// name of a rename, the target path, the delete question and what Explorer
// is asked to show.
#pragma once

#include <string>
#include <string_view>

enum class RenameCheck {
    Accepted,
    Empty,             // nothing but white space: refused silently
    Unchanged,         // the same name: refused silently
    InvalidCharacters  // one of < > : " / \ | ? *
};

// Trims white space from both ends of text into newName, then checks it
// against the current name.
RenameCheck checkNewName(std::u16string_view text, std::u16string_view currentName, std::u16string& newName);

// How much of the name a rename selects at first, as the shell does: a file's
// name up to its last dot (not a leading one), a folder's whole name.
size_t renameSelectionEnd(std::u16string_view name, bool isFolder);

// fullPath's folder, a backslash and newName; newName alone without a folder.
std::u16string renamedPath(std::u16string_view fullPath, std::u16string_view newName);

// "Move '<name>' to the Recycle Bin?"
std::u16string deleteQuestion(std::u16string_view name);

// Explorer's parameters: the folder itself, or /select, of a file; quoted.
std::u16string revealParameters(std::u16string_view fullPath, bool isFolder);
