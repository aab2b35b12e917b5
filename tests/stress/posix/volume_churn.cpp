/*
 * Drives a simulated volume through random changes and mirrors its tree in nodes_, so that a step
 * can pick a target that still exists. The constructor takes 60 steps; callers go on with step().
 * Each change to the tree's shape goes to both volume_ and nodes_, and the draws come from one
 * seeded generator.
 */
#include "tests/stress/posix/volume_churn.h"

#include <iterator>
#include <vector>

namespace {

// Few distinct contents, so that duplicate scans find groups.
const char* const contents[] = {"alpha beta gamma", "alpha", "zzz zzz", "beta gamma"};
constexpr size_t largestTree = 300;

}  // namespace

VolumeChurn::VolumeChurn(unsigned seed) : volume_(u'S'), random_(seed) {
    for (int i = 0; i < 60; ++i) step();
}

uint64_t VolumeChurn::randomFolder() {
    std::vector<uint64_t> folders{volume_.home()};
    for (const auto& [reference, node] : nodes_) {
        if (node.isDirectory) folders.push_back(reference);
    }
    return folders[random_() % folders.size()];
}

uint64_t VolumeChurn::randomNode() {
    if (nodes_.empty()) return 0;
    return std::next(nodes_.begin(), static_cast<long>(random_() % nodes_.size()))->first;
}

std::string VolumeChurn::newName(bool isDirectory) {
    std::string name = isDirectory ? "d" : "n";
    name += std::to_string(++names_);
    if (!isDirectory) name += random_() % 3 == 0 ? ".md" : ".txt";
    return name;
}

std::string VolumeChurn::someContent() { return contents[random_() % std::size(contents)]; }

void VolumeChurn::forget(uint64_t reference) {
    nodes_.erase(reference);
    // The children are gathered before the recursion, because each nested call erases from nodes_
    // and would break a loop still running over it.
    std::vector<uint64_t> children;
    for (const auto& [child, node] : nodes_) {
        if (node.parent == reference) children.push_back(child);
    }
    for (const uint64_t child : children) forget(child);
}

void VolumeChurn::step() {
    // At 300 nodes the step deletes without a roll, which bounds the tree. Otherwise 0 to 2 create
    // a file, three rolls in eight, and an empty tree gets a file whatever the roll.
    const unsigned kind = nodes_.size() >= largestTree ? 7 : random_() % 8;
    const uint64_t node = randomNode();
    if (kind <= 2 || node == 0) {
        const uint64_t parent = randomFolder();
        nodes_[volume_.createFile(parent, newName(false), someContent())] = {parent, false};
    } else if (kind == 3) {
        const uint64_t parent = randomFolder();
        nodes_[volume_.createFolder(parent, newName(true))] = {parent, true};
    } else if (kind == 4) {
        // A folder has no content to write, so such a step changes nothing.
        if (!nodes_[node].isDirectory) volume_.writeFile(node, someContent());
    } else if (kind == 5) {
        volume_.rename(node, newName(nodes_[node].isDirectory));
    } else if (kind == 6) {
        // A file goes anywhere; a folder only to the top, never into itself.
        const uint64_t parent = nodes_[node].isDirectory ? volume_.home() : randomFolder();
        if (parent != nodes_[node].parent) {
            volume_.move(node, parent);
            nodes_[node].parent = parent;
        }
    } else {
        volume_.remove(node);
        forget(node);
    }
}
