/*
 * Turns requests and answers into the text sent over the service's socket and back. encodeRequest
 * and decodeRequest must agree on field names and types, and so must encodeListing and readAnswer.
 * Malformed JSON is caught by checking for an object, while missing fields and wrong types throw
 * nlohmann::json exceptions that the decoders turn into nullopt or false. A refusal still counts
 * as a whole answer: decodeAnswer returns true for it, with listing.ok false.
 */
#include "cli/service_protocol.h"

#include <nlohmann/json.hpp>

#include "cli/json_text.h"

using nlohmann::ordered_json;

std::string encodeRequest(const ServiceRequest& request) {
    const EngineQuery& q = request.query;
    const ordered_json line = {{"version", serviceProtocolVersion},
                               {"drives", request.drives},
                               {"drive", request.scope.drive},
                               {"allDrives", request.scope.allDrives},
                               {"includeDirectories", request.scope.includeDirectories},
                               {"query", q.query},
                               {"extensions", q.extensions},
                               {"minSize", q.minSize},
                               {"maxSize", q.maxSize},
                               {"createdFrom", q.createdFrom},
                               {"createdTo", q.createdTo},
                               {"categoryMask", q.categoryMask},
                               {"details", q.details},
                               {"limit", request.limit},
                               {"pathsOnly", request.pathsOnly}};
    std::string text;
    appendJson(text, line);
    return text + "\n";
}

std::optional<ServiceRequest> decodeRequest(std::string_view line, std::string& error) {
    // With exceptions off, text that does not parse gives a discarded value, which is not an
    // object and so is refused just like an array or a number.
    const ordered_json parsed = ordered_json::parse(line, nullptr, false);
    if (!parsed.is_object()) {
        error = "The request is not a JSON object.";
        return std::nullopt;
    }
    try {
        // Checked before the other fields are read, so a request of another version gets this
        // message rather than one about a missing field.
        if (parsed.at("version").get<int>() != serviceProtocolVersion) {
            error = "The request is of another protocol version.";
            return std::nullopt;
        }
        ServiceRequest request;
        request.drives = parsed.at("drives").get<std::string>();
        request.scope.drive = parsed.at("drive").get<std::string>();
        request.scope.allDrives = parsed.at("allDrives").get<bool>();
        request.scope.includeDirectories = parsed.at("includeDirectories").get<bool>();
        EngineQuery& q = request.query;
        q.query = parsed.at("query").get<std::string>();
        q.extensions = parsed.at("extensions").get<std::string>();
        q.minSize = parsed.at("minSize").get<uint64_t>();
        q.maxSize = parsed.at("maxSize").get<uint64_t>();
        q.createdFrom = parsed.at("createdFrom").get<int64_t>();
        q.createdTo = parsed.at("createdTo").get<int64_t>();
        q.categoryMask = parsed.at("categoryMask").get<uint32_t>();
        q.details = parsed.at("details").get<bool>();
        request.limit = parsed.at("limit").get<uint64_t>();
        // The one field that may be absent, which then means false; a value of the wrong type
        // still throws.
        request.pathsOnly = parsed.value("pathsOnly", false);
        return request;
    } catch (const nlohmann::json::exception&) {
        error = "The request lacks a field or has one of the wrong type.";
        return std::nullopt;
    }
}

std::string encodeListing(const MatchListing& listing, bool pathsOnly) {
    const SearchTiming& t = listing.firstTiming;
    // The row count lets readAnswer notice an answer cut exactly between two rows. The timing
    // array carries its five values by position, so a change of order here must be made in
    // readAnswer too.
    const ordered_json header = {{"ok", true},
                                 {"rows", listing.rows.size()},
                                 {"matched", listing.matched},
                                 {"indexChanged", listing.indexChanged},
                                 {"cannotTellApart", listing.cannotTellApart},
                                 {"pathsOnly", pathsOnly},
                                 {"timing", {t.scanMs, t.jsonMs, t.inspected, t.matched, t.rowCount}}};
    std::string text;
    appendJson(text, header);
    text += '\n';
    for (const MatchRow& row : listing.rows) {
        // The terminator is all that separates rows, so row.object must hold no raw newline:
        // readAnswer would split it there.
        if (pathsOnly) text.append(row.path).append(1, '\0');
        else text.append(row.object).append("\n");
    }
    return text;
}

std::string encodeRefusal(const std::string& error) {
    std::string text;
    appendJson(text, ordered_json{{"ok", false}, {"error", error}});
    return text + "\n";
}

namespace {

bool readAnswer(std::string_view text, MatchListing& listing) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;
    const ordered_json header = ordered_json::parse(text.substr(0, end), nullptr, false);
    if (!header.is_object()) return false;
    // A header without "ok" counts as a refusal, with the default reason if it gives none.
    if (!header.value("ok", false)) {
        listing.ok = false;
        listing.error = header.value("error", std::string("The service refused."));
        return true;
    }
    const uint64_t rows = header.value("rows", uint64_t{0});
    listing.matched = header.value("matched", uint64_t{0});
    listing.indexChanged = header.value("indexChanged", false);
    listing.cannotTellApart = header.value("cannotTellApart", false);
    const ordered_json timing = header.value("timing", ordered_json::array());
    // An array of any other length is ignored and firstTiming stays as it was; the rows are still
    // read.
    if (timing.is_array() && timing.size() == 5) {
        listing.firstTiming = {timing[0].get<int64_t>(), timing[1].get<int64_t>(), timing[2].get<uint64_t>(),
                               timing[3].get<uint64_t>(), timing[4].get<uint64_t>()};
    }
    listing.rows.clear();
    listing.rows.reserve(rows);
    size_t at = end + 1;
    // This loop either fails or consumes the text to its end, so the loop for JSON rows below then
    // finds nothing left.
    if (header.value("pathsOnly", false)) {
        while (at < text.size()) {
            const size_t pathEnd = text.find('\0', at);
            // No closing NUL means that the text stopped inside a path.
            if (pathEnd == std::string_view::npos) return false;
            MatchRow row;
            row.path = std::string(text.substr(at, pathEnd - at));
            listing.rows.push_back(std::move(row));
            at = pathEnd + 1;
        }
    }
    while (at < text.size()) {
        const size_t lineEnd = text.find('\n', at);
        if (lineEnd == std::string_view::npos) return false;
        const ordered_json object = ordered_json::parse(text.substr(at, lineEnd - at), nullptr, false);
        if (!object.is_object()) return false;
        MatchRow row = rowFromObject(object, false);
        // Keeps the row's JSON exactly as received, since printJson outputs this text rather than
        // the decoded fields.
        row.object = std::string(text.substr(at, lineEnd - at));
        listing.rows.push_back(std::move(row));
        at = lineEnd + 1;
    }
    // A header announcing 3 rows with only two whole rows after it passes both loops and fails
    // here; a header announcing 0 with nothing after it succeeds.
    if (listing.rows.size() != rows) return false;  // cut short
    listing.ok = true;
    return true;
}

}  // namespace

// The catch covers header or timing values of the wrong type, such as "rows" sent as a string. On
// false the listing may already be partly filled, so its contents must not be used.
bool decodeAnswer(std::string_view text, MatchListing& listing) {
    try {
        return readAnswer(text, listing);
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}
