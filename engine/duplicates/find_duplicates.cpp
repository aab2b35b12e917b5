#include "engine/duplicates/find_duplicates.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

#include "engine/core/engine_state.h"
#include "engine/duplicates/file_hashes.h"
#include "engine/duplicates/worker_pool.h"
#include "engine/index/file_time.h"
#include "engine/index/path_text.h"
#include "platform/files.h"

namespace {

// Hash values and sizes as keys: the splitmix finaliser keeps sizes, which
// crowd around round numbers, spread over the buckets.
template <typename Value>
using KeyMap = ReferenceMap<Value>;

struct Candidates {
    std::vector<uint64_t> size;
    std::vector<int64_t> created;
    std::vector<int64_t> modified;
    std::vector<char> isCandidate;  // one byte per slot: written by several threads
};

Candidates readAttributes(const std::vector<FileRecord>& records, uint64_t minSize) {
    const size_t n = records.size();
    Candidates found{std::vector<uint64_t>(n), std::vector<int64_t>(n), std::vector<int64_t>(n),
                     std::vector<char>(n, 0)};
    runWorkerPool(n, [&](size_t i) {
        const FileRecord& record = records[i];
        if (record.isDirectory) return 1;
        FileAttributes attributes;
        // A link is not a file of its own: its target is indexed where it lies.
        if (!readFileAttributes(record.path, attributes) || attributes.isDirectory || attributes.isReparsePoint) {
            return 1;
        }
        if (attributes.size < minSize) return 1;
        found.size[i] = attributes.size;
        found.created[i] = unixFromFileTime(attributes.creationTime);
        found.modified[i] = unixFromFileTime(attributes.lastWriteTime);
        found.isCandidate[i] = 1;
        return 1;
    });
    return found;
}

// Sample hashes of a size class. A file whose identity an earlier file of the
// class has (another hard link, the same file under a second drive letter) is
// one file: it drops out, so it is counted and listed once.
ParallelHashes distinctSampleHashes(const std::vector<DuplicateFile>& files) {
    std::vector<FileIdentity> identities(files.size());
    ParallelHashes result = forEachInParallel(
        files.size(), [&](size_t i, uint64_t& hash) { return sampleHash(files[i], hash, identities[i]); });
    std::set<std::pair<uint64_t, uint64_t>> seen;
    for (size_t i = 0; i < files.size(); ++i) {
        if (result.succeeded[i] && !seen.emplace(identities[i].volume, identities[i].file).second) {
            result.succeeded[i] = 0;
        }
    }
    return result;
}

// Content hashes of a class of equal samples, batch by batch on a pool.
ParallelHashes contentHashes(const std::vector<DuplicateFile>& files) {
    ParallelHashes result;
    result.hashes.assign(files.size(), 0);
    result.succeeded.assign(files.size(), 0);
    const size_t batches = (files.size() + contentBatchFiles - 1) / contentBatchFiles;
    runWorkerPool(batches, [&](size_t batch) -> uint64_t {
        const size_t begin = batch * contentBatchFiles;
        const size_t end = std::min(files.size(), begin + contentBatchFiles);
        contentHashBatch(files, begin, end, batches == 1, result);
        return end - begin;
    });
    return result;
}

// Positions of the files whose hash succeeded, by hash, ascending.
KeyMap<std::vector<uint32_t>> classesByHash(const ParallelHashes& hashed) {
    KeyMap<std::vector<uint32_t>> classes;
    classes.max_load_factor(1.0f);
    classes.reserve(hashed.hashes.size());
    for (size_t i = 0; i < hashed.hashes.size(); ++i) {
        if (hashed.succeeded[i]) classes[hashed.hashes[i]].push_back(static_cast<uint32_t>(i));
    }
    return classes;
}

std::vector<DuplicateFile> filesAt(const std::vector<DuplicateFile>& files, const std::vector<uint32_t>& positions) {
    std::vector<DuplicateFile> picked;
    picked.reserve(positions.size());
    for (const uint32_t position : positions) picked.push_back(files[position]);
    return picked;
}

// Splits a class of equal content hashes by byte comparison: each file joins
// the first sub-group whose first file it equals, else starts its own.
std::vector<std::vector<uint32_t>> splitByContent(const std::vector<DuplicateFile>& files,
                                                  const std::vector<uint32_t>& positions) {
    std::vector<std::vector<uint32_t>> subGroups;
    for (const uint32_t position : positions) {
        bool placed = false;
        for (std::vector<uint32_t>& subGroup : subGroups) {
            if (sameContent(files[subGroup.front()].path, files[position].path)) {
                subGroup.push_back(position);
                placed = true;
                break;
            }
        }
        if (!placed) subGroups.push_back({position});
    }
    return subGroups;
}

struct GroupCollector {
    const DuplicateLimits& limits;
    std::vector<DuplicateGroup> groups;

    // False once the group limit is reached.
    bool add(const std::vector<DuplicateFile>& files, const std::vector<uint32_t>& members, uint64_t size,
             uint64_t hash) {
        DuplicateGroup group;
        group.fileCount = static_cast<uint32_t>(members.size());
        group.size = size;
        group.totalBytes = size * group.fileCount;
        group.groupId = duplicateGroupId(size, hash, static_cast<uint32_t>(groups.size()));
        const size_t listed = std::min<size_t>(members.size(), limits.maxFilesPerGroup);
        group.files.reserve(listed);
        for (size_t i = 0; i < listed; ++i) group.files.push_back(files[members[i]]);
        groups.push_back(std::move(group));
        duplicateScan().groupsFound = groups.size();
        return groups.size() < limits.maxGroups;
    }
};

// Stages 2 to 4 for one size class; false when the scan must end (cancel or
// group limit).
bool scanSizeClass(const std::vector<DuplicateFile>& sized, uint64_t size, GroupCollector& collector) {
    DuplicateScan& scan = duplicateScan();
    scan.totalFiles += sized.size();
    const KeyMap<std::vector<uint32_t>> samples = classesByHash(distinctSampleHashes(sized));
    if (duplicateScanCancelled()) return false;
    for (const auto& [sample, samePositions] : samples) {
        if (samePositions.size() < 2) continue;
        const std::vector<DuplicateFile> sampled = filesAt(sized, samePositions);
        scan.totalFiles += sampled.size();
        const KeyMap<std::vector<uint32_t>> contents = classesByHash(contentHashes(sampled));
        if (duplicateScanCancelled()) return false;
        for (const auto& [content, equalPositions] : contents) {
            if (equalPositions.size() < 2) continue;
            for (const std::vector<uint32_t>& subGroup : splitByContent(sampled, equalPositions)) {
                if (subGroup.size() < 2) continue;
                if (!collector.add(sampled, subGroup, size, content)) return false;
            }
            if (duplicateScanCancelled()) return false;
        }
    }
    return true;
}

}  // namespace

DuplicateLimits clampDuplicateLimits(uint64_t minSizeBytes, uint32_t maxGroups, uint32_t maxFilesPerGroup) {
    DuplicateLimits limits;
    limits.minSize = minSizeBytes == 0 ? 1024 * 1024 : minSizeBytes;
    limits.maxGroups = std::clamp<uint32_t>(maxGroups, 1, 1000);
    limits.maxFilesPerGroup = std::clamp<uint32_t>(maxFilesPerGroup, 2, 400);
    return limits;
}

std::string duplicateGroupId(uint64_t size, uint64_t contentHash, uint32_t sequence) {
    char text[48];
    std::snprintf(text, sizeof text, "%016llx-%016llx-%08lx", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(contentHash), static_cast<unsigned long>(sequence));
    return text;
}

void sortDuplicateGroups(std::vector<DuplicateGroup>& groups) {
    std::sort(groups.begin(), groups.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
        const uint64_t reclaimA = a.size * (a.fileCount - 1ULL);
        const uint64_t reclaimB = b.size * (b.fileCount - 1ULL);
        if (reclaimA != reclaimB) return reclaimA > reclaimB;
        return a.fileCount > b.fileCount;
    });
}

std::vector<DuplicateGroup> findDuplicates(const DuplicateLimits& limits) {
    struct BuffersBack {
        ~BuffersBack() { releaseScanBuffers(); }
    } buffersBack;
    DuplicateScan& scan = duplicateScan();
    EngineState& state = engineState();
    // The copy lets indexing and live updates go on while the files are read.
    std::vector<FileRecord> records;
    {
        std::shared_lock lock(state.indexLock);
        records = state.index.records;
    }
    const size_t n = records.size();
    scan.totalFiles += n;

    GroupCollector collector{limits, {}};
    const Candidates found = readAttributes(records, limits.minSize);
    if (!duplicateScanCancelled()) {
        KeyMap<std::vector<DuplicateFile>> bySize;
        bySize.max_load_factor(1.0f);
        bySize.reserve(n / 4 + 1);
        for (size_t i = 0; i < n; ++i) {
            if (!found.isCandidate[i]) continue;
            const std::u16string& path = records[i].path;
            bySize[found.size[i]].push_back(
                {std::u16string(fileNameOf(path)), path, found.size[i], found.created[i], found.modified[i]});
        }
        records.clear();
        records.shrink_to_fit();
        for (const auto& [size, sized] : bySize) {
            if (duplicateScanCancelled()) break;
            if (sized.size() < 2) continue;
            if (!scanSizeClass(sized, size, collector)) break;
        }
    }
    if (!duplicateScanCancelled()) scan.scannedFiles = scan.totalFiles.load();
    sortDuplicateGroups(collector.groups);
    return std::move(collector.groups);
}
