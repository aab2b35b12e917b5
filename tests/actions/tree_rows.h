// The rows a walk makes of a temp tree (links recorded, never entered), to
// install as the index before a delete and to compare with it afterwards:
// after any delete, successful or not, the index must hold exactly the rows
// of what remains on disk.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/index/file_record.h"

// Engine paths of every item below folder; root is the engine path of folder
// (a trailing backslash is allowed).
std::set<std::u16string> diskRows(const std::filesystem::path& folder, std::u16string_view root);

// Records of the rows, to install with InstalledRecords.
std::vector<FileRecord> recordsOf(const std::set<std::u16string>& rows);

std::set<std::u16string> indexRows();

// Every item below folder with its kind and content (a file's bytes, a link's
// target), to show that a delete changed nothing there.
std::map<std::string, std::string> treeSnapshot(const std::filesystem::path& folder);
