/*
 * Feeds hand-built journal buffers to forEachUsnRecord and checks which records reach the
 * callback. A buffer starts with an 8-byte continuation value, followed by records laid end to
 * end, each found through the length of the one before. encodeUsnRecord makes valid records, the
 * put helpers spoil single fields, and parse gathers the names that come through.
 */
#include "engine/indexing/usn_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/support/simulated_volume.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Overwrites two bytes in place at any alignment; the caller keeps at + 2 inside the record.
void putU16(Bytes& record, size_t at, uint16_t value) { std::memcpy(&record[at], &value, 2); }
void putU32(Bytes& record, size_t at, uint32_t value) { std::memcpy(&record[at], &value, 4); }

// The count is passed apart from the buffer so that a test can announce fewer bytes than exist. It
// includes the 8 leading bytes and must not exceed the buffer's size.
std::vector<std::u16string> parse(const Bytes& buffer, uint32_t count) {
    std::vector<std::u16string> names;
    forEachUsnRecord(buffer.data(), count, [&](const UsnRecordFields& record) { names.push_back(record.nameText()); });
    return names;
}

TEST(UsnRecord, ReadsTheFieldsNtfsWrites) {
    Bytes buffer(8, 0);
    buffer[0] = 0x2A;
    const Bytes record = encodeUsnRecord(0x0003000000000041ULL, 0x0005000000000005ULL, 4096, 0x80002000, 0x10, u"Docs");
    buffer.insert(buffer.end(), record.begin(), record.end());
    EXPECT_EQ(usnContinuation(buffer.data()), 0x2Au);
    // Without this counter the test would pass even if the callback never ran.
    int seen = 0;
    forEachUsnRecord(buffer.data(), static_cast<uint32_t>(buffer.size()), [&](const UsnRecordFields& fields) {
        ++seen;
        EXPECT_EQ(fields.fileReference, 0x0003000000000041ULL);
        EXPECT_EQ(fields.parentReference, 0x0005000000000005ULL);
        EXPECT_EQ(fields.reason, 0x80002000u);
        EXPECT_TRUE(fields.isDirectory);
        EXPECT_EQ(fields.nameText(), u"Docs");
    });
    EXPECT_EQ(seen, 1);
}

// Three records a, b, c; b (or the count) is damaged in one way per case.
TEST(UsnRecord, DamagedRecordsAreSkippedOrEndTheBuffer) {
    struct Case {
        const char* what;
        std::function<void(Bytes& b)> damage;
        int cutFromEnd;
        std::vector<std::u16string> expected;
    };
    // A damaged record whose length is still good can be stepped over, so c survives. A bad length
    // leaves no way to find the next record, so c is lost with b. Cutting 62 bytes leaves fewer
    // than four of c, too few to read its length.
    const std::vector<Case> cases = {
        {"intact", [](Bytes&) {}, 0, {u"a", u"bb", u"c"}},
        {"version 3", [](Bytes& b) { putU16(b, 4, 3); }, 0, {u"a", u"c"}},
        {"name runs past the record", [](Bytes& b) { putU16(b, 56, 200); }, 0, {u"a", u"c"}},
        {"name offset past the record", [](Bytes& b) { putU16(b, 58, 0xFFF0); }, 0, {u"a", u"c"}},
        {"zero length ends the buffer", [](Bytes& b) { putU32(b, 0, 0); }, 0, {u"a"}},
        {"length past the count", [](Bytes& b) { putU32(b, 0, 0x7FFFFFF0); }, 0, {u"a"}},
        {"count cuts the last record", [](Bytes&) {}, 4, {u"a", u"bb"}},
        {"count leaves under four bytes", [](Bytes&) {}, 62, {u"a", u"bb"}},
    };
    for (const Case& test : cases) {
        Bytes buffer(8, 0);
        const Bytes a = encodeUsnRecord(1, 5, 0, 0, 0, u"a");
        Bytes b = encodeUsnRecord(2, 5, 0, 0, 0, u"bb");
        const Bytes c = encodeUsnRecord(3, 5, 0, 0, 0, u"c");
        test.damage(b);
        for (const Bytes* record : {&a, static_cast<const Bytes*>(&b), &c}) {
            buffer.insert(buffer.end(), record->begin(), record->end());
        }
        // Only the count shrinks. c still lies whole in the buffer, so a parser that ignored the
        // count would return it.
        const auto count = static_cast<uint32_t>(buffer.size() - test.cutFromEnd);
        EXPECT_EQ(parse(buffer, count), test.expected) << test.what;
    }
}

TEST(UsnRecord, ShortRecordsAreSkipped) {
    // A record of 56 bytes cannot hold the fixed fields; its successor is read.
    Bytes buffer(8, 0);
    Bytes shortRecord(56, 0);
    // The length is true, so the next record is found at 8 + 56 = 64. The name offset field at 58
    // would already end at 60, beyond this record.
    putU32(shortRecord, 0, 56);
    putU16(shortRecord, 4, 2);
    const Bytes next = encodeUsnRecord(3, 5, 0, 0, 0, u"next");
    buffer.insert(buffer.end(), shortRecord.begin(), shortRecord.end());
    buffer.insert(buffer.end(), next.begin(), next.end());
    EXPECT_EQ(parse(buffer, static_cast<uint32_t>(buffer.size())), std::vector<std::u16string>{u"next"});
    EXPECT_TRUE(parse(buffer, 8).empty());
    // A count below the 8 leading bytes must yield nothing, and must not wrap around when they are
    // subtracted.
    EXPECT_TRUE(parse(buffer, 0).empty());
}

}  // namespace
