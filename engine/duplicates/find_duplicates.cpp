#include "engine/duplicates/find_duplicates.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

#include "base/path_text.h"
#include "engine/core/engine_state.h"
#include "engine/core/index_views.h"
#include "engine/duplicates/file_hashes.h"
#include "engine/duplicates/worker_pool.h"
#include "engine/index/entry_paths.h"
#include "engine/index/file_time.h"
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

// Every entry's path and folder flag, in index order. Under the shared lock
// only the columns that make paths are copied, at the speed of memory; the
// paths are built after it.
std::vector<FileRecord> recordsToScan(EngineState& state) {
    InstalledIndex columns;
    {
        IndexReadView index(state);
        columns.folder = index->folder;
        columns.nameStart = index->nameStart;
        columns.nameLength = index->nameLength;
        columns.isDirectory = index->isDirectory;
        columns.names = index->names;
        columns.folders.parent = index->folders.parent;
        columns.folders.name = index->folders.name;
        columns.folders.pathLength = index->folders.pathLength;
    }
    std::vector<FileRecord> records(columns.folder.size());
    EntryPaths paths(columns);
    for (size_t i = 0; i < records.size(); ++i) {
        paths.pathOf(i, records[i].path);
        records[i].isDirectory = columns.isDirectory[i] != 0;
    }
    return records;
}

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

// A size class of at least two candidates, and what its files could free.
struct SizeClass {
    uint64_t size = 0;
    const std::vector<DuplicateFile>* files = nullptr;
    uint64_t reclaimable() const { return size * (files->size() - 1ULL); }
};

// Files of one size class whose samples are equal, and what the content
// stage finds for them.
struct SampleClass {
    uint64_t size = 0;
    std::vector<DuplicateFile> files;
    ParallelHashes contents;
    std::vector<uint32_t> equalTo;  // first file of the batch proven equal byte for byte
};

// Sample hashes of the files of several size classes on one pool; per class,
// the files with equal samples. A file whose identity an earlier file of its
// class has (another hard link, the same file under a second drive letter) is
// one file: it drops out, so it is counted and listed once.
std::vector<SampleClass> sampleClasses(const std::vector<SizeClass>& wave) {
    DuplicateScan& scan = duplicateScan();
    std::vector<std::pair<size_t, size_t>> items;  // (class, file)
    for (size_t c = 0; c < wave.size(); ++c) {
        scan.totalFiles += wave[c].files->size();
        for (size_t f = 0; f < wave[c].files->size(); ++f) items.emplace_back(c, f);
    }
    std::vector<FileIdentity> identities(items.size());
    ParallelHashes hashed{std::vector<uint64_t>(items.size()), std::vector<char>(items.size(), 0)};
    runWorkerPool((items.size() + sampleBatchFiles - 1) / sampleBatchFiles, [&](size_t batch) -> uint64_t {
        const size_t begin = batch * sampleBatchFiles;
        const size_t end = std::min(items.size(), begin + sampleBatchFiles);
        const DuplicateFile* files[sampleBatchFiles];
        for (size_t i = begin; i < end; ++i) files[i - begin] = &(*wave[items[i].first].files)[items[i].second];
        sampleHashes(files, end - begin, hashed.hashes.data() + begin, identities.data() + begin,
                     hashed.succeeded.data() + begin);
        return end - begin;
    });
    std::vector<SampleClass> found;
    if (duplicateScanCancelled()) return found;
    for (size_t c = 0, first = 0; c < wave.size(); first += wave[c].files->size(), ++c) {
        const std::vector<DuplicateFile>& sized = *wave[c].files;
        ParallelHashes ofClass;
        ofClass.hashes.assign(hashed.hashes.begin() + first, hashed.hashes.begin() + first + sized.size());
        ofClass.succeeded.assign(hashed.succeeded.begin() + first, hashed.succeeded.begin() + first + sized.size());
        std::set<std::pair<uint64_t, uint64_t>> seen;
        for (size_t i = 0; i < sized.size(); ++i) {
            const FileIdentity& identity = identities[first + i];
            if (ofClass.succeeded[i] && !seen.emplace(identity.volume, identity.file).second) ofClass.succeeded[i] = 0;
        }
        for (const auto& [sample, samePositions] : classesByHash(ofClass)) {
            if (samePositions.size() < 2) continue;
            SampleClass sampled{wave[c].size, filesAt(sized, samePositions), {}, {}};
            scan.totalFiles += sampled.files.size();
            found.push_back(std::move(sampled));
        }
    }
    return found;
}

// Content hashes of every sample class on one pool: each thread reads
// several classes (or batches of a large one) side by side, so that their
// hashes run together.
void hashContents(std::vector<SampleClass>& classes) {
    std::vector<ContentBatch> batches;
    for (SampleClass& sampled : classes) {
        const size_t n = sampled.files.size();
        sampled.contents.hashes.assign(n, 0);
        sampled.contents.succeeded.assign(n, 0);
        sampled.equalTo.assign(n, 0);
        for (size_t begin = 0; begin < n; begin += contentBatchFiles) {
            batches.push_back({&sampled.files, begin, std::min(n, begin + contentBatchFiles), n <= contentBatchFiles,
                               &sampled.contents, &sampled.equalTo});
        }
    }
    // One bundle per thread, dealt largest files first so that the threads
    // get about as many bytes each and every thread starts its longest files early.
    std::sort(batches.begin(), batches.end(),
              [](const ContentBatch& a, const ContentBatch& b) { return a.files->front().size > b.files->front().size; });
    std::vector<std::vector<ContentBatch>> bundles(workerCount(batches.size()));
    for (size_t b = 0; b < batches.size(); ++b) bundles[b % bundles.size()].push_back(batches[b]);
    runWorkerPool(bundles.size(), [&](size_t bundle) -> uint64_t {
        contentHashBundle(bundles[bundle].data(), bundles[bundle].size());
        uint64_t files = 0;
        for (const ContentBatch& batch : bundles[bundle]) files += batch.end - batch.begin;
        return files;
    });
}

// Splits a class of equal content hashes by byte comparison: each file joins
// the first sub-group whose first file it equals, else starts its own. Files
// already compared side by side with that first file join without a read.
std::vector<std::vector<uint32_t>> splitByContent(const SampleClass& sampled, const std::vector<uint32_t>& positions) {
    std::vector<std::vector<uint32_t>> subGroups;
    for (const uint32_t position : positions) {
        bool placed = false;
        for (std::vector<uint32_t>& subGroup : subGroups) {
            const uint32_t first = subGroup.front();
            if (sampled.equalTo[first] == sampled.equalTo[position] ||
                sameContent(sampled.files[first].path, sampled.files[position].path)) {
                subGroup.push_back(position);
                placed = true;
                break;
            }
        }
        if (!placed) subGroups.push_back({position});
    }
    return subGroups;
}

uint64_t reclaimableOf(const DuplicateGroup& group) { return group.size * (group.fileCount - 1ULL); }

// The groups found so far; past the group limit only the ones that free the
// most are kept. Identifiers are given at the end, in the order the kept
// groups were found.
struct GroupCollector {
    const DuplicateLimits& limits;
    struct Found {
        DuplicateGroup group;
        uint64_t hash;
        size_t order;
    };
    std::vector<Found> found;
    size_t built = 0;

    void add(const std::vector<DuplicateFile>& files, const std::vector<uint32_t>& members, uint64_t size,
             uint64_t hash) {
        DuplicateGroup group;
        group.fileCount = static_cast<uint32_t>(members.size());
        group.size = size;
        group.totalBytes = size * group.fileCount;
        const size_t listed = std::min<size_t>(members.size(), limits.maxFilesPerGroup);
        group.files.reserve(listed);
        for (size_t i = 0; i < listed; ++i) group.files.push_back(files[members[i]]);
        found.push_back({std::move(group), hash, built++});
        duplicateScan().groupsFound = std::min<size_t>(found.size(), limits.maxGroups);
    }

    // Keeps the maxGroups groups that free the most.
    void trim() {
        if (found.size() <= limits.maxGroups) return;
        std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
            const uint64_t reclaimA = reclaimableOf(a.group);
            const uint64_t reclaimB = reclaimableOf(b.group);
            if (reclaimA != reclaimB) return reclaimA > reclaimB;
            if (a.group.fileCount != b.group.fileCount) return a.group.fileCount > b.group.fileCount;
            return a.order < b.order;
        });
        found.resize(limits.maxGroups);
    }

    // True when a class that frees at most reclaimable bytes can still
    // displace a kept group.
    bool wants(uint64_t reclaimable) const {
        if (found.size() < limits.maxGroups) return true;
        uint64_t least = UINT64_MAX;
        for (const Found& kept : found) least = std::min(least, reclaimableOf(kept.group));
        return reclaimable >= least;
    }

    std::vector<DuplicateGroup> groups() {
        trim();
        std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.order < b.order; });
        std::vector<DuplicateGroup> result;
        result.reserve(found.size());
        for (Found& kept : found) {
            kept.group.groupId = duplicateGroupId(kept.group.size, kept.hash, static_cast<uint32_t>(result.size()));
            result.push_back(std::move(kept.group));
        }
        return result;
    }
};

// Stages 2 to 4 for a wave of size classes; false when the scan was cancelled.
bool scanSizeClasses(const std::vector<SizeClass>& wave, GroupCollector& collector) {
    std::vector<SampleClass> sampled = sampleClasses(wave);
    if (duplicateScanCancelled()) return false;
    if (sampled.empty()) return true;
    hashContents(sampled);
    if (duplicateScanCancelled()) return false;
    for (const SampleClass& sampleClass : sampled) {
        for (const auto& [content, equalPositions] : classesByHash(sampleClass.contents)) {
            if (equalPositions.size() < 2) continue;
            for (const std::vector<uint32_t>& subGroup : splitByContent(sampleClass, equalPositions)) {
                if (subGroup.size() >= 2) collector.add(sampleClass.files, subGroup, sampleClass.size, content);
            }
            if (duplicateScanCancelled()) return false;
        }
    }
    collector.trim();
    return true;
}

// Size classes that could free the most come first; a wave holds enough of
// them to keep the readers busy, fewer when few groups are wanted.
void scanByReclaimable(const KeyMap<std::vector<DuplicateFile>>& bySize, GroupCollector& collector) {
    std::vector<SizeClass> order;
    for (const auto& [size, sized] : bySize) {
        if (sized.size() >= 2) order.push_back({size, &sized});
    }
    std::sort(order.begin(), order.end(), [](const SizeClass& a, const SizeClass& b) {
        if (a.reclaimable() != b.reclaimable()) return a.reclaimable() > b.reclaimable();
        return a.files->size() > b.files->size();
    });
    const size_t waveFiles = std::clamp<size_t>(4 * size_t{collector.limits.maxGroups}, 2, 256);
    for (size_t next = 0; next < order.size();) {
        if (duplicateScanCancelled() || !collector.wants(order[next].reclaimable())) return;
        std::vector<SizeClass> wave;
        size_t files = 0;
        while (next < order.size() && (wave.empty() || files < waveFiles)) {
            files += order[next].files->size();
            wave.push_back(order[next++]);
        }
        if (!scanSizeClasses(wave, collector)) return;
    }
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
    std::vector<FileRecord> records = recordsToScan(state);
    const size_t n = records.size();
    scan.totalFiles += n;

    GroupCollector collector{limits, {}, 0};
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
        scanByReclaimable(bySize, collector);
    }
    if (!duplicateScanCancelled()) scan.scannedFiles = scan.totalFiles.load();
    std::vector<DuplicateGroup> groups = collector.groups();
    sortDuplicateGroups(groups);
    return groups;
}
