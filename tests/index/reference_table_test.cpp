#include "engine/index/reference_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace {

// Random insertions, replacements and removals against a plain map: the
// backward shift on removal must keep every other key reachable.
TEST(ReferenceTable, AgreesWithAMapThroughInsertionsAndRemovals) {
    std::mt19937_64 random(11);
    std::vector<uint64_t> references;  // the column the table points into
    ReferenceTable table;
    std::map<uint64_t, uint32_t> expected;
    for (int round = 0; round < 20000; ++round) {
        // Few distinct keys, so runs of colliding slots form and break up.
        const uint64_t reference = random() % 3000;
        if (random() % 3 == 0) {
            table.erase(references, reference);
            expected.erase(reference);
        } else {
            references.push_back(reference);
            const auto position = static_cast<uint32_t>(references.size() - 1);
            table.assign(references, position);
            expected[reference] = position;
        }
    }
    EXPECT_EQ(table.size(), expected.size());
    for (uint64_t reference = 0; reference < 3000; ++reference) {
        const auto found = expected.find(reference);
        EXPECT_EQ(table.lookup(references, reference), found == expected.end() ? ReferenceTable::none : found->second)
            << reference;
    }
    // Rebuilt, every position is mapped: several per reference (the names
    // of a file), each reachable, and each removable on its own.
    table.rebuild(references);
    EXPECT_EQ(table.size(), references.size());
    std::map<uint64_t, std::vector<uint32_t>> all;
    for (uint32_t position = 0; position < references.size(); ++position) all[references[position]].push_back(position);
    for (const auto& [reference, positions] : all) {
        std::vector<uint32_t> found;
        table.forEach(references, reference, [&](uint32_t position) { found.push_back(position); });
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, positions) << reference;
    }
    for (uint32_t position = 0; position < references.size(); position += 2) table.erasePosition(references, position);
    for (const auto& [reference, positions] : all) {
        std::vector<uint32_t> found;
        table.forEach(references, reference, [&](uint32_t position) { found.push_back(position); });
        std::vector<uint32_t> odd;
        for (const uint32_t position : positions) {
            if (position % 2 != 0) odd.push_back(position);
        }
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, odd) << reference;
    }
}

}  // namespace
