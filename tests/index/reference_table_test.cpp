#include "engine/index/reference_table.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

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
    table.rebuild(references);  // the last position of each reference wins
    for (const auto& [reference, position] : expected) {
        EXPECT_GE(table.lookup(references, reference), position);
    }
}

}  // namespace
