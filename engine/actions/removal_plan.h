// What a delete removes, in which order, and what it refuses, decided before
// anything is removed. A delete acts on exactly the item named: the path is
// brought to one spelling, the item is looked at without following a link, a
// link is removed as a link and never entered, and a path that passes
// through a link (and so may lead out of the drive's folder) is refused.
//
// normalizeDeletePath gives the spelling; planRemoval looks at the disk
// through the platform seam and lists the steps; runRemovalPlan carries them
// out one item at a time. Every look and every step goes through the handle
// walk (platform/handle_walk.h), so a folder swapped for a link between the
// plan and a step stops that step instead of leading it out of the drive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/handle_walk.h"

struct DeleteTarget {
    std::u16string path;   // one spelling: drive letter, colon, backslashes
    uint32_t refusal = 0;  // Win32 code when the path may not be deleted
};

// Slashes become backslashes, runs of separators one, trailing separators
// go, the drive letter is upper case: "t:/a//b\" names T:\a\b. Refused: a
// path without a drive letter, colon and separator (161), a drive root, which
// stands for a whole drive (5), and a "." or ".." part, which names something
// other than the row shown (87).
DeleteTarget normalizeDeletePath(std::u16string_view path);

enum class RemovalKind : uint8_t { file, link, folder };

struct RemovalStep {
    std::u16string path;
    RemovalKind kind = RemovalKind::file;
    bool isDirectory = false;  // for a link: it stands for a folder
};

struct RemovalPlan {
    uint32_t code = 0;  // Win32 code of a refusal or of a failed look; no steps then
    std::vector<RemovalStep> steps;
    bool wholeFolder = false;  // the item is a folder (not a link) with its tree
    FileIdentity identity;     // of the item as it was looked at
};

// For a normalised path: checks every folder between the drive root and the
// item (a link among them is refused with 1921), then looks at the item. A
// file or link is one step. A folder, when wholeTree, is listed whole first:
// every item below it comes before its folder, links inside are single steps,
// and a folder that cannot be listed, or holds a name with a separator in it
// (123), fails the plan with nothing removed.
// Without wholeTree (the Recycle Bin moves the folder as one) the folder is
// one step.
RemovalPlan planRemoval(std::u16string_view path, bool wholeTree);

struct RemovalProgress {
    uint32_t code = 0;           // 0 when every step succeeded, else the first failure's code
    std::vector<bool> removed;   // per step of the plan
};

// Removes the steps in order through the platform. A failed step does not
// stop the rest: every item of the tree that can go goes, and the folders
// above a kept item stay (their removal fails as not empty).
RemovalProgress runRemovalPlan(const RemovalPlan& plan);

// Lets a test change the disk between the plan and each step: called with
// the step's path before the step (and before the Recycle Bin's one move);
// null (the default) removes it.
using RemovalStepHook = void (*)(std::u16string_view path);
void setRemovalStepHookForTesting(RemovalStepHook hook);
void runRemovalStepHook(std::u16string_view path);
