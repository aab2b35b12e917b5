/*
 * Turns a search term into a form that can be looked for in raw bytes of UTF-8, a single-byte code
 * page or UTF-16, ignoring ASCII case. Each builder derives the bytes allowed at each place and
 * picks up to two rare places as probes; find passes these to scanCandidates and compares every
 * candidate in full. Terms must come lower-cased, since an upper-case ASCII letter leaves the
 * needle not possible, and find then returns false without reading the data.
 */
#include "engine/search/content_needle.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/utf_text.h"
#include "base/white_space.h"

namespace {

// How often a byte turns up in text, roughly (0 never, 255 all the time):
// the probes go to the term's rarest bytes so that few candidates need
// confirming.
unsigned commonness(unsigned char byte) {
    static constexpr std::string_view tiers[] = {" ", "etaoin", "srhl\n", "dcum.,", "fpgwybv\r\t", "k'\"-0123456789"};
    static constexpr unsigned scores[] = {255, 240, 225, 210, 195, 170};
    for (size_t tier = 0; tier < std::size(tiers); ++tier) {
        if (tiers[tier].find(static_cast<char>(byte)) != std::string_view::npos) return scores[tier];
    }
    if (byte >= 'A' && byte <= 'Z') return 150;
    // Only j, q, x and z get here; the tiers above have taken the other lower-case letters.
    if (byte >= 'a' && byte <= 'z') return 140;
    if (byte == 0) return 200;  // half of every UTF-16 unit of ASCII text
    if (byte >= 0x80) return 130;
    return 100;
}

// Both forms add up, so a place with two letter cases counts as more common than either alone: e
// with E gives 240 + 150 = 390, while the digit 7 gives 170.
unsigned score(const ByteProbe& probe) {
    return commonness(probe.first) + (probe.second != probe.first ? commonness(probe.second) : 0);
}

// The two rarest of the candidate probes (forms[i] empty: that place cannot be
// probed), at different places; one place serves as both for a one-byte term.
bool chooseProbes(const std::vector<std::vector<unsigned char>>& forms, ByteProbe& one, ByteProbe& two) {
    auto probeAt = [&](size_t offset) {
        const std::vector<unsigned char>& at = forms[offset];
        return ByteProbe{offset, at[0], at.size() > 1 ? at[1] : at[0]};
    };
    size_t best = forms.size();
    size_t second = forms.size();
    for (size_t offset = 0; offset < forms.size(); ++offset) {
        if (forms[offset].empty()) continue;
        const unsigned here = score(probeAt(offset));
        // A new best pushes the old one down to second. For "eq7" the scores are 390, 290 and 170,
        // so best moves from 0 to 1 to 2 and second ends at 1. Equal scores keep the earlier
        // place.
        if (best == forms.size() || here < score(probeAt(best))) {
            second = best;
            best = offset;
        } else if (second == forms.size() || here < score(probeAt(second))) {
            second = offset;
        }
    }
    if (best == forms.size()) return false;
    one = probeAt(best);
    two = second == forms.size() ? one : probeAt(second);
    return true;
}

void placeProbes(ByteNeedle& needle) {
    // The fold table inverted: for each folded value, the raw bytes that lead to it. Under ASCII
    // folding, a has two (A and a) and a digit has one.
    std::array<std::vector<unsigned char>, 256> preimages;
    for (unsigned byte = 0; byte < 256; ++byte) preimages[needle.fold[byte]].push_back(static_cast<unsigned char>(byte));
    std::vector<std::vector<unsigned char>> forms(needle.pattern.size());
    for (size_t offset = 0; offset < needle.pattern.size(); ++offset) {
        const std::vector<unsigned char>& all = preimages[needle.pattern[offset]];
        if (all.empty()) return;  // impossible: nothing folds to this byte
        // A probe holds two byte values, so a place that three or more bytes fold to stays empty
        // and is checked only by the full comparison.
        if (all.size() <= 2) forms[offset] = all;
    }
    needle.possible = !needle.pattern.empty();
    needle.probed = needle.possible && chooseProbes(forms, needle.one, needle.two);
}

}  // namespace

bool ByteNeedle::find(const unsigned char* data, size_t n) const {
    if (!possible) return false;
    const size_t length = pattern.size();
    auto confirm = [&](size_t start) {
        for (size_t i = 0; i < length; ++i) {
            if (fold[data[start + i]] != pattern[i]) return false;
        }
        return true;
    };
    if (probed) return scanCandidates(data, n, length, one, two, confirm);
    // Written as a sum because n - length would wrap around when the data is shorter than the
    // pattern.
    for (size_t start = 0; start + length <= n; ++start) {
        if (confirm(start)) return true;
    }
    return false;
}

// Compares which raw bytes each place accepts, not the stored patterns, because fold tables may
// name the same class differently: utf8Needle folds A and a to 97, while singleByteNeedle with an
// ASCII-compatible table folds both to 65.
bool ByteNeedle::sameAs(const ByteNeedle& other) const {
    if (possible != other.possible) return false;
    if (!possible) return true;
    if (pattern.size() != other.pattern.size()) return false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            if ((fold[byte] == pattern[i]) != (other.fold[byte] == other.pattern[i])) return false;
        }
    }
    return true;
}

bool utf8NeedleUsable(std::u16string_view term) {
    // U+FFFD is what decoders commonly put in place of malformed bytes, so its own encoding need
    // not be in the data; a lone surrogate has no valid UTF-8 form.
    return term.find(u'\xFFFD') == std::u16string_view::npos && !holdsLoneSurrogate(term);
}

ByteNeedle utf8Needle(std::u16string_view term) {
    ByteNeedle needle;
    // Bytes from 0x80 up fold to themselves, so multi-byte characters must match exactly.
    for (unsigned byte = 0; byte < 256; ++byte) needle.fold[byte] = static_cast<unsigned char>(asciiLower(static_cast<char16_t>(byte)));
    const std::string bytes = wideToUtf8(term);
    needle.pattern.assign(bytes.begin(), bytes.end());
    placeProbes(needle);
    return needle;
}

ByteNeedle singleByteNeedle(std::u16string_view term, const std::array<char16_t, 256>& table) {
    ByteNeedle needle;
    // Every byte folds to the first byte whose lower-cased character is its own.
    std::array<char16_t, 256> lowered;
    for (unsigned byte = 0; byte < 256; ++byte) {
        lowered[byte] = asciiLower(table[byte]);
        // The search stops at byte itself at the latest, whose entry was filled just above, so it
        // never reads an unset one.
        unsigned first = 0;
        while (lowered[first] != lowered[byte]) ++first;
        needle.fold[byte] = static_cast<unsigned char>(first);
    }
    for (const char16_t unit : term) {
        const auto at = std::find(lowered.begin(), lowered.end(), unit);
        if (at == lowered.end()) return needle;  // no byte gives this character
        needle.pattern.push_back(needle.fold[static_cast<size_t>(at - lowered.begin())]);
    }
    placeProbes(needle);
    return needle;
}

UnitNeedle utf16Needle(std::u16string_view term, bool bigEndian) {
    UnitNeedle needle;
    needle.term = term;
    needle.bigEndian = bigEndian;
    // Lower-cased text never holds an upper-case ASCII letter.
    if (term.empty() || std::any_of(term.begin(), term.end(), [](char16_t unit) { return unit != asciiLower(unit); })) {
        return needle;
    }
    std::vector<std::vector<unsigned char>> forms(2 * term.size());
    for (size_t i = 0; i < term.size(); ++i) {
        const char16_t unit = term[i];
        std::vector<unsigned char>& low = forms[2 * i + (bigEndian ? 1 : 0)];
        std::vector<unsigned char>& high = forms[2 * i + (bigEndian ? 0 : 1)];
        low = {static_cast<unsigned char>(unit & 0xFF)};
        // Only the low byte differs between the cases of an ASCII letter; the high byte is 0 in
        // both. Little-endian "a" gives {0x61, 0x41} at place 0 and {0} at place 1.
        if (unit >= u'a' && unit <= u'z') low.push_back(static_cast<unsigned char>(unit - (u'a' - u'A')));
        high = {static_cast<unsigned char>(unit >> 8)};
    }
    needle.possible = chooseProbes(forms, needle.one, needle.two);
    return needle;
}

bool UnitNeedle::find(const unsigned char* data, size_t n, size_t unitParity) const {
    if (!possible) return false;
    const size_t length = term.size();
    return scanCandidates(data, n, 2 * length, one, two, [&](size_t start) {
        // The scan tries every byte offset, so a match may straddle two units. Parity counts from
        // the start of data: 0 when units begin at even offsets, 1 when they begin at odd ones.
        if ((start & 1) != unitParity) return false;
        const unsigned char* at = data + start;
        for (size_t i = 0; i < length; ++i, at += 2) {
            const char16_t unit = static_cast<char16_t>(bigEndian ? (at[0] << 8) | at[1] : (at[1] << 8) | at[0]);
            if (asciiLower(unit) != term[i]) return false;
        }
        return true;
    });
}
