#include "engine/actions/removal_plan.h"

#include <atomic>
#include <iterator>

#include "base/ascii.h"
#include "base/win32_errors.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "platform/item_removal.h"
#include "platform/system_errors.h"

namespace {

std::atomic<RemovalStepHook>& stepHook() {
    static std::atomic<RemovalStepHook> hook{nullptr};
    return hook;
}

// The platform's code for the failed look, never 0: a plan that failed must
// not pass for an empty one.
uint32_t failedLook() {
    const uint32_t code = lastSystemError();
    return code != 0 ? code : win32_error::accessDenied;
}

bool isSeparator(char16_t unit) { return unit == u'\\' || unit == u'/'; }

bool isDriveLetter(char16_t unit) { return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z'); }

std::u16string joinPath(std::u16string_view folder, std::u16string_view name) {
    std::u16string path(folder);
    path.push_back(u'\\');
    path.append(name);
    return path;
}

// A folder's whole tree, listed before anything goes: folders are pushed
// before their contents, so the reversed order removes children first.
uint32_t listTree(const std::u16string& top, std::vector<RemovalStep>& steps) {
    std::vector<RemovalStep> preorder;
    preorder.push_back({top, RemovalKind::folder, true});
    std::vector<std::u16string> pending{top};
    FolderListing listing;
    FolderEntry entry;
    while (!pending.empty()) {
        const std::u16string folder = std::move(pending.back());
        pending.pop_back();
        if (!listing.open(folder)) return failedLook();
        while (listing.next(entry)) {
            if (entry.name == u"." || entry.name == u"..") continue;
            // A POSIX name may hold a backslash; joined into a path it would
            // name something else, even "..\..\" out of the drive.
            if (entry.name.find_first_of(u"\\/") != std::u16string_view::npos) return win32_error::invalidName;
            std::u16string path = joinPath(folder, entry.name);
            bool link = entry.isReparsePoint;
            if (link && entry.isDirectory) {
                // A folder that is a reparse point but no link (a cloud
                // placeholder) is walked like any folder.
                FileAttributes attributes;
                link = !readFileAttributes(path, attributes) || attributes.isLink;
            }
            if (link) {
                preorder.push_back({std::move(path), RemovalKind::link, entry.isDirectory});
            } else if (entry.isDirectory) {
                pending.push_back(path);
                preorder.push_back({std::move(path), RemovalKind::folder, true});
            } else {
                preorder.push_back({std::move(path), RemovalKind::file, false});
            }
        }
        // A name the engine cannot carry (not UTF-8, a backslash, a lone
        // surrogate) can be neither removed nor shown: the folder could not
        // be emptied, so nothing goes.
        if (listing.leftOut() != 0) return win32_error::invalidName;
        listing.close();
    }
    steps.assign(std::make_move_iterator(preorder.rbegin()), std::make_move_iterator(preorder.rend()));
    return 0;
}

}  // namespace

DeleteTarget normalizeDeletePath(std::u16string_view path) {
    DeleteTarget target;
    std::u16string& out = target.path;
    out.reserve(path.size());
    for (char16_t unit : path) {
        if (isSeparator(unit)) {
            if (!out.empty() && out.back() == u'\\') continue;
            unit = u'\\';
        }
        out.push_back(unit);
    }
    while (out.size() > 3 && out.back() == u'\\') out.pop_back();
    // The index spells drive letters in upper case; t:\a is T:\a.
    if (out.size() >= 2 && out[1] == u':') out[0] = asciiUpper(out[0]);
    if (out.size() < 3 || !isDriveLetter(out[0]) || out[1] != u':' || out[2] != u'\\') {
        // "T:" alone is the drive too; anything else is not a path the engine shows.
        const bool bareDrive = out.size() == 2 && isDriveLetter(out[0]) && out[1] == u':';
        target.refusal = bareDrive ? win32_error::accessDenied : win32_error::badPathname;
        return target;
    }
    if (out.size() == 3) {
        target.refusal = win32_error::accessDenied;
        return target;
    }
    for (size_t start = 3; start <= out.size();) {
        size_t end = out.find(u'\\', start);
        if (end == std::u16string::npos) end = out.size();
        const std::u16string_view part = std::u16string_view(out).substr(start, end - start);
        if (part == u"." || part == u"..") {
            target.refusal = win32_error::invalidParameter;
            return target;
        }
        start = end + 1;
    }
    return target;
}

RemovalPlan planRemoval(std::u16string_view path, bool wholeTree) {
    RemovalPlan plan;
    // Each folder between the root and the item through the handle walk: a
    // link among them would take the delete out of the drive's folder (1921),
    // and a file among them is no folder (3).
    FolderHandle parent;
    std::u16string name;
    ItemLook look;
    if (!openParentBeneath(path, parent, name) || !lookAtItem(parent, name, look)) {
        plan.code = failedLook();
        return plan;
    }
    plan.identity = look.identity;
    const std::u16string item(path);
    if (look.isLink) {
        plan.steps.push_back({item, RemovalKind::link, look.isDirectory});
    } else if (!look.isDirectory) {
        plan.steps.push_back({item, RemovalKind::file, false});
    } else {
        plan.wholeFolder = true;
        if (!wholeTree) {
            plan.steps.push_back({item, RemovalKind::folder, true});
        } else if (const uint32_t code = listTree(item, plan.steps)) {
            plan.steps.clear();
            plan.code = code;
        }
    }
    return plan;
}

void setRemovalStepHookForTesting(RemovalStepHook hook) { stepHook().store(hook); }

void runRemovalStepHook(std::u16string_view path) {
    if (const RemovalStepHook hook = stepHook().load(std::memory_order_relaxed)) hook(path);
}

RemovalProgress runRemovalPlan(const RemovalPlan& plan) {
    RemovalProgress progress;
    progress.removed.reserve(plan.steps.size());
    for (size_t i = 0; i < plan.steps.size(); ++i) {
        const RemovalStep& step = plan.steps[i];
        runRemovalStepHook(step.path);
        uint32_t code = step.kind == RemovalKind::folder ? removeEmptyFolder(step.path)
                                                         : removeFileOrLink(step.path, step.isDirectory);
        // Something inside the tree that went away since the listing is gone
        // as asked. The item itself (the last step) must be removed here: if it
        // was moved away instead, nothing was deleted.
        const bool inside = i + 1 < plan.steps.size();
        if (inside && (code == win32_error::fileNotFound || code == win32_error::pathNotFound)) code = 0;
        if (code != 0 && progress.code == 0) progress.code = code;
        progress.removed.push_back(code == 0);
    }
    return progress;
}
