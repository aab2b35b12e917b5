// A simulated change source for a walked drive: installed as the watch
// provider of a temp tree's letter, it changes the tree on disk and reports
// the folders whose entries changed, as a directory watcher would (a new
// folder also as a subtree, since it may arrive with contents). It can drop
// what it saw as an overflowing buffer does, and refuse to open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tests/support/temp_tree.h"

struct SimulatedWatchState;

class SimulatedFolderWatch {
public:
    explicit SimulatedFolderWatch(TempTree& tree);
    ~SimulatedFolderWatch();
    SimulatedFolderWatch(const SimulatedFolderWatch&) = delete;
    SimulatedFolderWatch& operator=(const SimulatedFolderWatch&) = delete;

    // Changes on disk, reported. Paths relative to the tree, with "/".
    void writeFile(std::string_view relative, std::string_view content = {});
    void makeFolder(std::string_view relative);
    void remove(std::string_view relative);
    void rename(std::string_view from, std::string_view to);

    // Forgets what was not yet read and reports the root as a subtree, as a
    // watcher does when its buffer overflowed.
    void overflow();
    // Opening fails with code from now on (0: opens again).
    void failOpen(uint32_t code);
    // While held, opening waits (a watcher still setting up its watches).
    void holdOpen(bool held);
    int opens() const;

private:
    TempTree& tree_;
    std::shared_ptr<SimulatedWatchState> state_;
};
