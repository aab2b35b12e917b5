/*
 * Turns duplicate groups and scan progress into JSON text. Progress takes two steps:
 * readDuplicateStatus copies the atomics into a plain struct, and the writer works from that copy,
 * so a number cannot change while the text is being built.
 */
#include "engine/duplicates/duplicate_json.h"

#include <algorithm>
#include <charconv>

#include "engine/core/json_escape.h"

namespace {

// to_chars ignores the locale: the decimal separator is always a point.
void appendPercent(std::string& out, double value) {
    // The largest value passed is 100.00, six characters, so the buffer cannot run out.
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2).ptr;
    out.append(digits, end);
}

void appendFile(std::string& out, const DuplicateFile& file) {
    out += "{\"name\":";
    appendJsonString(out, file.name);
    out += ",\"path\":";
    appendJsonString(out, file.path);
    out += ",\"size\":";
    appendJsonNumber(out, file.size);
    out += ",\"createdUnix\":";
    appendJsonNumber(out, file.createdUnix);
    out += ",\"modifiedUnix\":";
    appendJsonNumber(out, file.modifiedUnix);
    out += '}';
}

}  // namespace

// The fields are loaded one after another while a scan may be running, so they can belong to
// slightly different moments.
DuplicateStatus readDuplicateStatus(const DuplicateScan& scan) {
    DuplicateStatus status;
    status.running = scan.running.load();
    status.cancelRequested = scan.cancelRequested.load();
    status.scannedFiles = scan.scannedFiles.load();
    status.totalFiles = scan.totalFiles.load();
    status.groupsFound = scan.groupsFound.load();
    return status;
}

// No groups give "[]", not an empty text.
std::string writeDuplicateGroupsJson(const std::vector<DuplicateGroup>& groups) {
    std::string out;
    appendJsonArray(out, groups, [](std::string& json, const DuplicateGroup& group) {
        json += "{\"groupId\":\"";
        // The id is already a byte string, so it is escaped directly between hand-written quotes
        // instead of through appendJsonString, which takes UTF-16.
        appendEscapedJson(json, group.groupId);
        json += "\",\"size\":";
        appendJsonNumber(json, group.size);
        json += ",\"totalBytes\":";
        appendJsonNumber(json, group.totalBytes);
        json += ",\"fileCount\":";
        // May exceed the length of the files array, which stops at the file limit.
        appendJsonNumber(json, group.fileCount);
        json += ",\"files\":";
        appendJsonArray(json, group.files, appendFile);
        json += '}';
    });
    return out;
}

std::string writeDuplicateStatusJson(const DuplicateStatus& status) {
    double percent = 0;
    // Before any total is known the percentage stays 0 instead of dividing by zero.
    if (status.totalFiles != 0) {
        // 1 of 3 files gives 33.33. The cap holds the figure at 100 should the scanned count read
        // higher than the total.
        percent = std::min(100.0, static_cast<double>(status.scannedFiles) * 100.0 / static_cast<double>(status.totalFiles));
    }
    std::string out = "{\"running\":";
    out += status.running ? "true" : "false";
    out += ",\"cancelRequested\":";
    out += status.cancelRequested ? "true" : "false";
    out += ",\"scannedFiles\":";
    appendJsonNumber(out, status.scannedFiles);
    out += ",\"totalFiles\":";
    appendJsonNumber(out, status.totalFiles);
    out += ",\"groupsFound\":";
    appendJsonNumber(out, status.groupsFound);
    out += ",\"progressPercent\":";
    appendPercent(out, percent);
    out += '}';
    return out;
}
