#include "app/window/index_status_rules.h"

#include <string>

#include "base/ascii.h"
#include "base/white_space.h"

namespace {

std::u16string decimal(long long value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace

std::u16string statusText(const StatusInputs& in) {
    if (!in.engineError.empty()) return u"Index error: " + std::u16string(in.engineError);
    if (in.searching) return u"Searching...";
    if (in.sleeping) return u"Sleeping...";
    if (!in.notice.empty()) return std::u16string(in.notice);
    if (!in.queryError.empty()) return u"Query error: " + std::u16string(in.queryError);
    if (in.loading) return u"Loading index...";
    if (in.indexing) return u"Indexing Progress " + decimal(in.recordCount);
    if (in.ready && in.suggestions) {
        return u"No matches. Did you mean these " + decimal(static_cast<long long>(in.matches)) +
               (in.capped ? u"+" : u"") + u"?";
    }
    if (in.ready) return u"Matches " + decimal(static_cast<long long>(in.matches)) + (in.capped ? u"+" : u"");
    return u"Waiting for index...";
}

bool namesMissingRights(std::u16string_view engineError) {
    const std::u16string lower = asciiLower(engineError);
    for (std::u16string_view word : {u"administrator", u"access denied", u"unable to open volume"}) {
        if (lower.find(word) != std::u16string::npos) return true;
    }
    return false;
}

bool hasNonBlank(std::u16string_view text) {
    for (char16_t unit : text) {
        if (!isWhiteSpace(unit)) return true;
    }
    return false;
}

bool refreshOnIndexState(const IndexStateInputs& in) {
    if (in.forceRefresh) return true;
    if (!in.engineReady) return false;
    const bool changed = in.engineRevision != 0 && in.engineRevision != in.lastRefreshedRevision;
    return in.queryHasNonBlank && (!in.wasReady || changed);
}
