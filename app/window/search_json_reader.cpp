/*
 * Parses the answer in one forward pass, straight into rows. readSearchJson walks the array and
 * its objects, readMember chooses the reading method by the key, and Reader holds the text and the
 * one position that they all advance. A value that fails may leave that position part-way, so the
 * failure is passed up and empties the answer instead of being retried. Commas are skipped where
 * they stand but are not required.
 */
#include "app/window/search_json_reader.h"

#include <optional>

#include "base/utf_text.h"

namespace {

// Only views the text, which must outlive the reader. The position never passes the end of the
// text.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    // Has no bounds check of its own: callers test atEnd() first.
    char peek() const { return text_[pos_]; }

    void skipBlanks() {
        while (!atEnd()) {
            const char c = peek();
            if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r') break;
            ++pos_;
        }
    }

    // Moves on only when the character matches, so a caller can try one after another, as
    // readSearchJson does with ']' and '{'.
    bool take(char expected) {
        if (atEnd() || peek() != expected) return false;
        ++pos_;
        return true;
    }

    bool string(std::u16string& out) {
        skipBlanks();
        if (!take('"')) return false;
        out.clear();
        for (;;) {
            if (atEnd()) return false;
            const char c = peek();
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (c == '\\') {
                ++pos_;
                if (!escape(out)) return false;
                continue;
            }
            // A run of plain bytes converts as one piece.
            const size_t start = pos_;
            while (!atEnd() && peek() != '"' && peek() != '\\') ++pos_;
            const std::u16string piece = utf8ToWide(text_.substr(start, pos_ - start));
            // The run holds at least one byte, so an empty piece is taken as a failed conversion.
            if (piece.empty()) return false;
            out += piece;
        }
    }

    // Stops at the first character that is no digit. A size of 12.5 reads as 12, and the '.' left
    // behind then fails as the start of the next key.
    bool unsignedNumber(uint64_t& value) {
        skipBlanks();
        if (atEnd() || peek() < '0' || peek() > '9') return false;
        value = 0;
        while (!atEnd() && peek() >= '0' && peek() <= '9') value = value * 10 + static_cast<uint64_t>(text_[pos_++] - '0');
        return true;
    }

    bool signedNumber(int64_t& value) {
        skipBlanks();
        const bool negative = take('-');
        uint64_t magnitude = 0;
        if (!unsignedNumber(magnitude)) return false;
        // Negated while still unsigned, so that a magnitude of 2^63 gives the lowest int64_t
        // without signed overflow.
        value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
        return true;
    }

    bool literal(bool& value) {
        skipBlanks();
        // Near the end substr gives a shorter piece, which does not match.
        if (text_.substr(pos_, 4) == "true") {
            pos_ += 4;
            value = true;
            return true;
        }
        if (text_.substr(pos_, 5) == "false") {
            pos_ += 5;
            value = false;
            return true;
        }
        return false;
    }

private:
    static int hexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool escape(std::u16string& out) {
        if (atEnd()) return false;
        const char c = text_[pos_++];
        switch (c) {
            case '"': out.push_back(u'"'); return true;
            case '/': out.push_back(u'/'); return true;
            case '\\': out.push_back(u'\\'); return true;
            case 'b': out.push_back(u'\b'); return true;
            case 'f': out.push_back(u'\f'); return true;
            case 'n': out.push_back(u'\n'); return true;
            case 'r': out.push_back(u'\r'); return true;
            case 't': out.push_back(u'\t'); return true;
            case 'u': {
                if (text_.size() - pos_ < 4) return false;
                unsigned unit = 0;
                for (int i = 0; i < 4; ++i) {
                    const int digit = hexValue(text_[pos_ + i]);
                    if (digit < 0) return false;
                    unit = unit * 16 + static_cast<unsigned>(digit);
                }
                pos_ += 4;
                out.push_back(static_cast<char16_t>(unit));  // pairs stay pairs, unit by unit
                return true;
            }
            default: return false;
        }
    }

    std::string_view text_;
    size_t pos_ = 0;
};

// One member: key, colon, value. False rejects the whole answer.
bool readMember(Reader& reader, ParsedRow& row) {
    std::u16string key;
    if (!reader.string(key)) return false;
    reader.skipBlanks();
    if (!reader.take(':')) return false;
    if (key == u"name") return reader.string(row.name);
    if (key == u"path") return reader.string(row.path);
    if (key == u"extension") return reader.string(row.extension);
    if (key == u"size") return reader.unsignedNumber(row.size);
    if (key == u"createdUnix") return reader.signedNumber(row.createdUnix);
    if (key == u"modifiedUnix") return reader.signedNumber(row.modifiedUnix);
    if (key == u"changedUnix") return reader.signedNumber(row.changedUnix);
    if (key == u"isDirectory") return reader.literal(row.isDirectory);
    if (key == u"category") return reader.unsignedNumber(row.category);
    // An unknown key is refused, since nothing says what kind of value to read past.
    return false;
}

}  // namespace

// A refused answer and an answer without rows both come back empty; the caller cannot tell them
// apart.
std::vector<ParsedRow> readSearchJson(std::string_view text) {
    std::vector<ParsedRow> rows;
    Reader reader(text);
    reader.skipBlanks();
    if (!reader.take('[')) return {};
    for (;;) {
        reader.skipBlanks();
        if (reader.atEnd() || reader.take(']')) return rows;
        if (!reader.take('{')) return {};
        // New for each object, so a member that is absent keeps its default instead of the value
        // of the row before.
        ParsedRow row;
        for (;;) {
            reader.skipBlanks();
            // Unlike the end between two objects, an end inside one drops the rows already read.
            if (reader.atEnd()) return {};
            if (reader.take('}')) break;
            if (!readMember(reader, row)) return {};
            reader.skipBlanks();
            reader.take(',');
        }
        rows.push_back(std::move(row));
        reader.skipBlanks();
        reader.take(',');
    }
}
