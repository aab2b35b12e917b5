// A simulated volume that changes one random step at a time, as a busy disk
// does: files and folders appear, are written, renamed, moved and deleted.
// Names never repeat, so every change is one NTFS could make.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>

#include "tests/support/simulated_volume.h"

class VolumeChurn {
public:
    explicit VolumeChurn(unsigned seed = 1);
    SimulatedVolume& volume() { return volume_; }
    void step();

private:
    struct Node {
        uint64_t parent = 0;
        bool isDirectory = false;
    };

    uint64_t randomFolder();  // home() or a folder below it
    uint64_t randomNode();    // 0 when there is none
    std::string newName(bool isDirectory);
    std::string someContent();
    void forget(uint64_t reference);

    SimulatedVolume volume_;
    std::mt19937 random_;
    std::map<uint64_t, Node> nodes_;  // everything below home()
    unsigned names_ = 0;
};
