/*
 * Carries one volume's MFT scan over a C interface: the records land in a local index, are written
 * out as JSON and copied into the returned buffer, while a failed scan gives null with the last
 * error set.
 */
#include "engine/indexing/scan_mft.h"

#include "base/drive_letter.h"
#include "base/path_text.h"
#include "engine/core/errors.h"
#include "engine/core/json_escape.h"
#include "engine/core/result_string.h"
#include "engine/core/work_ticket.h"
#include "engine/indexing/mft_indexer.h"
#include "include/kestrion.h"

std::string scanMftJson(const std::vector<FileRecord>& records) {
    std::string json;
    appendJsonArray(json, records, [](std::string& out, const FileRecord& record) {
        out += "{\"name\":";
        appendJsonString(out, fileNameOf(record.path));
        out += ",\"path\":";
        appendJsonString(out, record.path);
        // Both literals end with the closing brace, so the object is complete whichever one is
        // taken.
        out += record.isDirectory ? ",\"isDirectory\":true}" : ",\"isDirectory\":false}";
    });
    return json;
}

extern "C" KESTRION_API char* scan_mft(const char* drive) {
    // An exception must not leave a function called from C, so anything thrown below ends as null.
    try {
        FileIndex scanned;
        bool cancelled = false;
        std::string error;
        if (!indexVolumeMft(normalizeDriveLetter(drive), scanned, false, indexingTicket(0), cancelled, error)) {
            setLastError(error.empty() ? "scan_mft failed." : error);
            return nullptr;
        }
        return copyResultString(scanMftJson(scanned.records), "Failed to allocate scan_mft result buffer.");
    } catch (...) {
        setLastError("Failed to allocate scan_mft result buffer.");
        return nullptr;
    }
}
