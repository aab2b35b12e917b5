// One volume's files straight from its MFT, as JSON, without touching the
// installed index.
#pragma once

#include <string>
#include <vector>

#include "engine/index/file_record.h"

// [{"name":..,"path":..,"isDirectory":..},...] in record order, no white space.
std::string scanMftJson(const std::vector<FileRecord>& records);
