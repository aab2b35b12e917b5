// The installed index's answers, byte for byte, against those recorded from
// the representation it replaced (one full path string per record): a table
// of queries of every kind over a generated index of 50,000 records, and the
// whole index after each step of a sequence of live changes and deletes.
//
// Six answers were recorded again once rows that tie in everything the
// ranking compares (case twins) came to be put in index order, so that
// searches scanned on several threads answer alike; they were checked to
// differ from the old ones only in the order of such rows. The index
// digests and the answers holding folder rows were recorded again when
// folders came to carry their times (a folder without them is read from
// the disk, which would make answers depend on the machine): the generated
// folders now have times, taken from their references so that every file
// stayed as it was.
//
// KESTRION_WRITE_STORE_ANSWERS=<file> writes the table instead of checking it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/file_categories.h"
#include "base/path_text.h"
#include "base/utf_text.h"
#include "engine/core/engine_state.h"
#include "engine/core/index_install.h"
#include "engine/core/index_views.h"
#include "engine/index/cached_index.h"
#include "engine/index/installed_index.h"
#include "include/kestrion.h"
#include "tests/support/synthetic_index.h"

namespace {

struct Answer {
    const char* label;
    uint64_t digest;
};

const Answer recorded[] = {
#include "tests/index/store_answers.inc"
};

struct Digest {
    uint64_t value = 0xCBF29CE484222325ULL;
    void bytes(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 0x100000001B3ULL;
    }
    template <typename T>
    void number(T v) {
        bytes(&v, sizeof v);
    }
    void text(const std::u16string& t) {
        number(t.size());
        bytes(t.data(), t.size() * sizeof(char16_t));
    }
};

FileRecord fileAt(uint64_t reference, std::u16string path, uint64_t size) {
    FileRecord r;
    r.fileReference = reference;
    r.extension = extensionOf(fileNameOf(path));
    r.category = classifyExtension(false, r.extension);
    r.size = size;
    r.createdUnix = 1600000000 + static_cast<int64_t>(reference);
    r.modifiedUnix = r.createdUnix + 5;
    r.changedUnix = r.modifiedUnix;
    r.path = std::move(path);
    return r;
}

FileRecord folderAt(uint64_t reference, std::u16string path) {
    FileRecord r;
    r.fileReference = reference;
    r.isDirectory = true;
    r.category = categoryFolder;
    r.path = std::move(path);
    return r;
}

// Two drives, plus names that test the edges: case twins, non-ASCII letters
// whose case folds, a slash inside a name, an empty extension, a trailing dot.
std::vector<FileRecord> generatedIndex() {
    std::vector<FileRecord> records = syntheticRecords(40000, 7, u'C');
    std::vector<FileRecord> second = syntheticRecords(10000, 9, u'D');
    for (FileRecord& record : second) {
        record.fileReference += 1000000;
        records.push_back(std::move(record));
    }
    uint64_t reference = 5000000;
    records.push_back(folderAt(reference++, u"C:\\Twins"));
    records.push_back(folderAt(reference++, u"C:\\twins"));
    records.push_back(fileAt(reference++, u"C:\\Twins\\Report Final.pdf", 10));
    records.push_back(fileAt(reference++, u"C:\\twins\\report final.PDF", 11));
    records.push_back(fileAt(reference++, u"C:\\Twins\\Ünïcödé Straße.txt", 12));
    records.push_back(fileAt(reference++, u"C:\\Twins\\\u212Aelvin report.txt", 13));
    records.push_back(fileAt(reference++, u"C:\\Twins\\odd/slash report.txt", 14));
    records.push_back(fileAt(reference++, u"C:\\Twins\\no extension report", 15));
    records.push_back(fileAt(reference++, u"C:\\Twins\\trailing.", 16));
    records.push_back(folderAt(reference++, u"C:\\Twins\\Deep"));
    records.push_back(folderAt(reference++, u"C:\\Twins\\Deep\\Er"));
    records.push_back(fileAt(reference++, u"C:\\Twins\\Deep\\Er\\summary 2024.docx", 17));
    return records;
}

struct Query {
    const char* query;
    const char* extensions;
    uint32_t categoryMask;
    uint64_t minSize;
    int64_t createdFrom;
    uint32_t limit;
    bool fillDetails;
};

const Query queries[] = {
    {"report", nullptr, 0, 0, INT64_MIN, 200, false},
    {"report final", nullptr, 0, 0, INT64_MIN, 50, true},
    {"REPORT", nullptr, 0, 0, INT64_MIN, 7, false},
    {"straße", nullptr, 0, 0, INT64_MIN, 20, false},
    {"kelvin", nullptr, 0, 0, INT64_MIN, 20, false},
    {"slash", nullptr, 0, 0, INT64_MIN, 20, false},
    {"*.pdf", nullptr, 0, 0, INT64_MIN, 300, false},
    {"img_*", nullptr, 0, 0, INT64_MIN, 100, false},
    {"?ummary*", nullptr, 0, 0, INT64_MIN, 100, false},
    {"ext:pdf;docx", nullptr, 0, 0, INT64_MIN, 500, false},
    {"", "pdf;folder", 0, 0, INT64_MIN, 500, false},
    {"", nullptr, 0, 0, INT64_MIN, 5000, true},
    {"", nullptr, 0x6, 0, INT64_MIN, 300, false},
    {"", nullptr, 0, 1000000, INT64_MIN, 300, false},
    {"", nullptr, 0, 0, 1650000000, 300, false},
    {"users\\alice\\documents", nullptr, 0, 0, INT64_MIN, 300, false},
    {"twins\\deep", nullptr, 0, 0, INT64_MIN, 300, false},
    {"program files\\*.dll", nullptr, 0, 0, INT64_MIN, 300, false},
    {"fuzzy:reprot", nullptr, 0, 0, INT64_MIN, 300, false},
    {"fuzzy:sumary", nullptr, 0x1, 0, INT64_MIN, 100, false},
    {"regex:^img_\\d+\\.jpg$", nullptr, 0, 0, INT64_MIN, 300, false},
    {"regex:summary.*\\d{3}", nullptr, 0, 0, INT64_MIN, 300, false},
    {"regex:twins\\\\deep", nullptr, 0, 0, INT64_MIN, 100, false},
    {"budget ext:xlsx", nullptr, 0, 0, INT64_MIN, 100, false},
    {"notes", "txt", 0x2, 1, INT64_MIN, 100, true},
};


std::string runQuery(const Query& q) {
    char* json = zent_search_files_json(q.query, q.extensions, q.minSize, UINT64_MAX, q.createdFrom, INT64_MAX,
                                        q.limit, q.fillDetails, q.categoryMask);
    std::string text = json == nullptr ? std::string("null") : std::string(json);
    zent_free_string(json);
    return text;
}

uint64_t indexDigest() {
    IndexReadView index(engineState());
    const FileIndex snapshot = fileIndexOf(snapshotForCache(*index, 0, 0, false, true, false, u"C"));
    Digest digest;
    for (const FileRecord& r : snapshot.records) {
        digest.number(r.fileReference);
        digest.number(r.parentReference);
        digest.text(r.path);
        digest.text(r.extension);
        digest.number(r.isDirectory);
        digest.number(r.category);
        digest.number(r.size);
        digest.number(r.createdUnix);
        digest.number(r.modifiedUnix);
        digest.number(r.changedUnix);
    }
    return digest.value;
}

template <typename Change>
void change(Change&& apply) {
    IndexWriteView index(engineState());
    apply(*index);
    engineState().indexRevision.fetch_add(1);
}

std::vector<std::pair<std::string, uint64_t>> answers() {
    std::vector<std::pair<std::string, uint64_t>> out;
    const auto stateAnswers = [&](const std::string& step) {
        out.emplace_back(step + " index", indexDigest());
        for (const Query& q : queries) {
            Digest digest;
            const std::string json = runQuery(q);
            digest.bytes(json.data(), json.size());
            out.emplace_back(step + " " + q.query + " / " + (q.extensions ? q.extensions : "") + " limit " +
                                 std::to_string(q.limit),
                             digest.value);
        }
    };
    {
        IndexWriteView index(engineState());
        installRecords(*index, generatedIndex());
        engineState().indexReady = true;
    }
    engineState().allDrives = false;
    stateAnswers("installed");
    engineState().allDrives = true;
    stateAnswers("all drives");
    engineState().allDrives = false;

    // Live changes as the journal and the watchers make them.
    change([](InstalledIndex& index) {
        for (uint64_t i = 0; i < 300; ++i) {
            upsertRecord(index, 7000000 + i, 0,
                         u"C:\\Twins\\Deep\\new report " + utf8ToWide(std::to_string(i)) + u".pdf", false, nullptr);
        }
        upsertRecord(index, 7000000, 0, u"C:\\Twins\\moved report.PDF", false, nullptr);  // a rename
        upsertRecord(index, 7000400, 0, u"C:\\Twins\\Deep\\Er\\Later", true, nullptr);
        for (uint64_t r = 1000; r < 1400; r += 3) removeRecord(index, r);
        removeRecord(index, 424242424);  // unknown
    });
    stateAnswers("after upserts and removals");

    change([](InstalledIndex& index) {
        renamePathPrefix(index, u"C:\\Twins\\Deep", u"C:\\Twins\\Deeper", 5000009, 5000000);
        renamePathPrefix(index, u"c:\\users\\alice", u"C:\\Users\\carol", 0, 0);  // the case of the index differs
        renamePathPrefix(index, u"C:\\Twins\\trailing.", u"C:\\Twins\\renamed file.txt", 5000008, 5000000);
        renamePathPrefix(index, u"C:\\Twins\\Deeper\\Er", u"C:\\Elsewhere\\Er", 5000010, 0);  // moved out
    });
    stateAnswers("after renames");

    change([](InstalledIndex& index) {
        removeRecordsAtOrBelow(index, u"C:\\twins");  // exact: the other twin stays
        removeRecordsUnder(index, u"c:\\PROGRAM FILES");
        removeRecordsAtPaths(index, {u"C:\\Elsewhere\\Er\\summary 2024.docx", u"C:\\Users\\carol\\Music"});
    });
    stateAnswers("after subtree removals");

    {
        IndexWriteView index(engineState());
        installRecords(*index, {});
        engineState().indexReady = false;
    }
    return out;
}

TEST(StoreDifferential, AnswersAndIndexMatchThoseOfTheFullPathRepresentation) {
    const std::vector<std::pair<std::string, uint64_t>> now = answers();
    if (const char* file = std::getenv("KESTRION_WRITE_STORE_ANSWERS")) {
        std::ofstream out(file);
        for (const auto& [label, digest] : now) {
            char hex[32];
            std::snprintf(hex, sizeof hex, "0x%016llXULL", static_cast<unsigned long long>(digest));
            std::string escaped;
            for (const char c : label) {
                if (c == '\\' || c == '"') escaped.push_back('\\');
                escaped.push_back(c);
            }
            out << "{\"" << escaped << "\", " << hex << "},\n";
        }
        GTEST_SKIP() << "answers written to " << file;
    }
    ASSERT_EQ(now.size(), std::size(recorded));
    for (size_t i = 0; i < now.size(); ++i) {
        EXPECT_EQ(now[i].first, recorded[i].label);
        EXPECT_EQ(now[i].second, recorded[i].digest) << now[i].first;
    }
}

}  // namespace
