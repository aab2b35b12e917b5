// A folder that a test swaps for a link to another folder and back, as a
// hostile local user would while the engine works inside it: the folder is
// renamed away, the link put in its place, and the folder moved back.
#pragma once

#include <filesystem>

class SwappedFolder {
public:
    SwappedFolder(std::filesystem::path folder, std::filesystem::path linkTarget);
    // Link in place if the folder is, else the folder back; quietly does
    // nothing when the folder has gone.
    void swap();
    // The folder, not the link, at its place (when either is there).
    void restore();
    bool swapped() const;

private:
    std::filesystem::path folder_;
    std::filesystem::path away_;
    std::filesystem::path target_;
};
