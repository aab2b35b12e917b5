/*
 * Builds file and folder records in memory from a seeded generator, without reading a disk. The
 * top folders come first, then files and subfolders are appended under a folder picked at random
 * from those already made. Names, extensions, sizes and file times come from one Random, so a
 * seed's result depends on the order of the draws: an extra draw changes everything after it.
 */
#include "tests/support/synthetic_index.h"

#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/file_categories.h"
#include "base/path_text.h"
#include "base/utf_text.h"

namespace {

// SplitMix64: the state moves on by a fixed odd step and the output is a mix of it. Any seed
// works, 0 included, and the number sequence does not depend on the standard library.
struct Random {
    uint64_t state;
    uint64_t next() {
        state += 0x9E3779B97F4A7C15ULL;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // n must not be 0. The remainder favours low values slightly, which is negligible for the
    // small ranges drawn here.
    size_t below(size_t n) { return static_cast<size_t>(next() % n); }
    template <typename List>
    auto pick(const List& list) {
        return list[below(list.size())];
    }
};

// Order and length are part of what a seed means: an inserted word shifts later picks and so
// changes the generated names.
constexpr std::array<std::string_view, 96> words{
    "report",   "invoice",  "budget",   "notes",    "project", "summary",  "draft",    "final",    "meeting",
    "photo",    "holiday",  "family",   "scan",     "letter",  "contract", "resume",   "presentation",
    "backup",   "config",   "settings", "data",     "cache",   "temp",     "log",      "update",   "setup",
    "install",  "driver",   "system",   "service",  "runtime", "library",  "module",   "plugin",   "resource",
    "manifest", "license",  "readme",   "changelog", "index",  "main",     "test",     "util",     "helper",
    "client",   "server",   "network",  "security", "policy",  "account",  "user",     "profile",  "history",
    "export",   "import",   "archive",  "old",      "new",     "copy",     "version",  "release",  "debug",
    "build",    "package",  "bundle",   "theme",    "icon",    "font",     "sound",    "music",    "video",
    "movie",    "episode",  "album",    "track",    "song",    "game",     "save",     "level",    "map",
    "texture",  "model",    "shader",   "asset",    "sprite",  "chart",    "table",    "schedule", "plan",
    "travel",   "receipt",  "tax",      "statement", "payroll", "quarterly"};

// Paths below the drive root. An entry may span several levels, and the levels between get no
// record: Users\alice\Documents is listed, Users\alice is not.
constexpr std::array<std::string_view, 24> topFolders{
    "Windows",  "Program Files", "Program Files (x86)", "Users", "ProgramData", "Windows\\System32",
    "Windows\\WinSxS", "Users\\alice\\Documents", "Users\\alice\\Pictures", "Users\\alice\\Downloads",
    "Users\\alice\\Music", "Users\\alice\\Videos", "Users\\bob\\Documents", "Users\\bob\\Desktop",
    "Users\\alice\\AppData\\Local", "Users\\alice\\AppData\\Roaming", "src", "dev\\projects", "Games",
    "Windows\\Fonts", "Windows\\Logs", "Program Files\\Common Files", "Users\\Public", "Drivers"};

constexpr std::array<std::string_view, 16> folderWords{
    "src",  "bin",   "lib",   "include", "assets", "images", "docs",   "x64",
    "temp", "cache", "en-US", "Archive", "2023",   "2024",   "Backup", "node_modules"};

// A weight is a share of the table's sum, not a percentage. The sum is 963, so dll with 160 comes
// up about one time in six.
struct ExtensionWeight {
    std::string_view extension;
    unsigned weight;
};

// Roughly the mix of a Windows system drive with a user profile.
constexpr std::array<ExtensionWeight, 36> extensionMix{{
    {"dll", 160}, {"exe", 40}, {"sys", 12}, {"mui", 60}, {"txt", 40}, {"log", 30}, {"xml", 50},
    {"json", 40}, {"ini", 15}, {"dat", 25}, {"png", 70}, {"jpg", 60}, {"gif", 8},  {"ico", 15},
    {"pdf", 20},  {"docx", 12}, {"xlsx", 8}, {"pptx", 4}, {"mp3", 12}, {"mp4", 6},  {"mkv", 2},
    {"zip", 8},   {"cab", 10}, {"7z", 2},   {"js", 50},  {"css", 15}, {"html", 15}, {"h", 30},
    {"cpp", 25},  {"py", 20},  {"cs", 10},  {"manifest", 30}, {"cat", 20}, {"ttf", 5}, {"", 25},
    {"tmp", 9},
}};

// Walks the table, taking each weight off the roll until the roll falls inside one. A roll of 170
// passes dll (170 - 160 = 10) and lands in exe, since 10 is below 40.
std::string_view pickExtension(Random& random) {
    static const unsigned total = [] {
        unsigned sum = 0;
        for (const auto& entry : extensionMix) sum += entry.weight;
        return sum;
    }();
    unsigned roll = static_cast<unsigned>(random.below(total));
    for (const auto& entry : extensionMix) {
        if (roll < entry.weight) return entry.extension;
        roll -= entry.weight;
    }
    // Not reached, as the roll starts below the sum of the weights; the function still has to
    // return something.
    return extensionMix[0].extension;
}

std::string capitalised(std::string_view word) {
    std::string out(word);
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

// One draw per digit, so the width is fixed and leading zeros stay: four digits can give 0042.
std::string number(Random& random, unsigned digits) {
    std::string out;
    for (unsigned i = 0; i < digits; ++i) out.push_back(static_cast<char>('0' + random.below(10)));
    return out;
}

// Both words are drawn before the form is chosen, even for forms that use one or none of them.
std::string fileStem(Random& random, std::string_view extension) {
    const std::string_view a = random.pick(words);
    const std::string_view b = random.pick(words);
    // About half of the jpg and png files get a camera name such as IMG_0042; the others go on to
    // the general forms.
    if (extension == "jpg" || extension == "png") {
        if (random.below(2) == 0) return (random.below(2) ? "IMG_" : "DSC") + number(random, 4);
    }
    switch (random.below(8)) {
        case 0: return std::string(a);
        case 1: return std::string(a) + "_" + std::string(b);
        case 2: return capitalised(a) + " " + capitalised(b) + " " + number(random, 4);
        case 3: return std::string(a) + number(random, 2);
        case 4: return capitalised(a) + capitalised(b);
        case 5: return std::string(a) + "-" + std::string(b) + "-" + number(random, 1);
        case 6: return "Microsoft." + capitalised(a) + "." + capitalised(b);
        default: return std::string(a) + "." + std::string(b);
    }
}

}  // namespace

// Returns exactly count records; a count below 24 gives only the first top folders, and 0 an empty
// list. References are unique, counting up from 1000, but paths are not checked for duplicates.
std::vector<FileRecord> syntheticRecords(size_t count, uint64_t seed, char16_t driveLetter) {
    Random random{seed};
    const std::u16string root{driveLetter, u':', u'\\'};
    std::vector<FileRecord> records;
    records.reserve(count);
    // Folders so far (index into records) with their depth; files land in them.
    std::vector<std::pair<size_t, unsigned>> folders;
    uint64_t reference = 1000;

    auto add = [&](std::u16string path, bool isDirectory) {
        FileRecord record;
        record.fileReference = reference++;
        record.isDirectory = isDirectory;
        if (!isDirectory) {
            // Read back from the finished name, so it need not be the extension that was picked: a
            // stem with a dot and the empty extension still has a suffix.
            record.extension = extensionOf(fileNameOf(path));
            // 1 to 4194304 bytes (4 MiB), so no file is empty.
            record.size = 1 + random.below(4 << 20);
            record.createdUnix = 1500000000 + static_cast<int64_t>(random.below(200000000));
            record.modifiedUnix = record.createdUnix + static_cast<int64_t>(random.below(1000000));
            record.changedUnix = record.modifiedUnix;
        } else {
            // Folders carry times as every index's do, taken from the reference
            // so that the files' random draws stay as they were.
            record.createdUnix = 1500000000 + static_cast<int64_t>(record.fileReference * 7919 % 200000000);
            // One day later. Reference 1000 gives 1000 * 7919 = 7919000, so created is 1507919000
            // and modified 1508005400.
            record.modifiedUnix = record.createdUnix + 86400;
            record.changedUnix = record.modifiedUnix;
        }
        record.category = classifyExtension(isDirectory, record.extension);
        // Moved last, because the extension above is taken from path.
        record.path = std::move(path);
        records.push_back(std::move(record));
    };

    for (const std::string_view top : topFolders) {
        if (records.size() >= count) break;
        // The index the next record will get, so this must come before add.
        folders.emplace_back(records.size(), 2);
        add(root + utf8ToWide(top), true);
    }
    while (records.size() < count) {
        // A copy of the pair, so that growing folders below cannot leave it dangling.
        const auto [parent, depth] = folders[random.below(folders.size())];
        // Points into records. The child's path is built from it before add appends, and it is not
        // used afterwards.
        const std::u16string& parentPath = records[parent].path;
        // A folder at depth 11 can still get a subfolder, at depth 12; below that one the draw
        // makes a file instead.
        if (random.below(10) == 0 && depth < 12) {
            std::string name = random.below(2) ? std::string(random.pick(folderWords))
                                               : capitalised(random.pick(words)) + (random.below(3) ? "" : " Files");
            folders.emplace_back(records.size(), depth + 1);
            add(parentPath + u"\\" + utf8ToWide(name), true);
        } else {
            const std::string_view extension = pickExtension(random);
            std::string name = fileStem(random, extension);
            if (!extension.empty()) {
                name += '.';
                name += extension;
            }
            add(parentPath + u"\\" + utf8ToWide(name), false);
        }
    }
    return records;
}

// atoll reads leading digits only: "250000" gives 250000, "20k" gives 20, and text without a
// number or a negative value gives the fallback.
size_t benchRecordCount(size_t fallback) {
    const char* text = std::getenv("KESTRION_BENCH_RECORDS");
    const long long count = text == nullptr ? 0 : std::atoll(text);
    return count > 0 ? static_cast<size_t>(count) : fallback;
}
