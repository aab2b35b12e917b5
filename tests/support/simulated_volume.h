// An in-memory NTFS volume that answers the volume operations for a drive
// letter with byte-exact buffers: the root reference, the journal's id and
// next position, the MFT enumeration in 4 MiB buffers with continuation and
// the high-position cut, journal reads of version-2 change records, and raw
// reads of an NTFS image when the test serves one.
//
// Entries have 64-bit references (sequence number in the top 16 bits). The
// mutations change a real temp folder and append the records NTFS writes, so
// attribute reads of the files they create succeed. On POSIX the letter is
// mapped to the temp folder, which is the volume's root; on Windows the
// volume answers for the temp folder's own drive and the folders down to it
// are entries, with the temp folder as home(). Tests build below home().
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_tree.h"

// The bytes of one version-2 change record as NTFS lays it out.
std::vector<unsigned char> encodeUsnRecord(uint64_t fileReference, uint64_t parentReference, int64_t usn,
                                           uint32_t reason, uint32_t attributes, std::u16string_view name);

inline constexpr uint32_t usnReasonDataExtend = 0x00000002;
inline constexpr uint32_t usnReasonFileCreate = 0x00000100;
inline constexpr uint32_t usnReasonClose = 0x80000000;

struct SimulatedVolumeState;

class SimulatedVolume {
public:
    enum class Operation { open, rootOpen, rootInfo, queryJournal, createJournal, enumerate, readJournal, readRaw };

    explicit SimulatedVolume(char16_t letter = u'S');
    ~SimulatedVolume();
    SimulatedVolume(const SimulatedVolume&) = delete;
    SimulatedVolume& operator=(const SimulatedVolume&) = delete;

    char16_t letter() const;
    uint64_t root() const;
    uint64_t home() const;
    std::u16string path(uint64_t reference) const;  // engine path of an entry
    std::u16string homePath(std::string_view relative) const;

    // Changes that reach the temp folder and the journal.
    uint64_t createFolder(uint64_t parent, std::string_view name);
    uint64_t createFile(uint64_t parent, std::string_view name, std::string_view content = {});
    void writeFile(uint64_t reference, std::string_view content);
    void rename(uint64_t reference, std::string_view newName);
    void move(uint64_t reference, uint64_t newParent);
    // Records the children's deletions first, as NTFS does.
    void remove(uint64_t reference);
    // Hard links: another name of a file, in any folder (a hard-link-change
    // record with that name; the enumeration lists the file once per name);
    // one name taken (its record carries that name; taking the last deletes
    // the file); one name renamed, in its folder (old-name and new-name
    // halves with that name).
    void addLink(uint64_t reference, uint64_t parent, std::string_view name);
    void removeLink(uint64_t reference, uint64_t parent, std::string_view name);
    void renameLink(uint64_t reference, uint64_t parent, std::string_view oldName, std::string_view newName);

    // Entries only, with no file behind them and no journal record: large
    // volumes, and links NTFS would never produce.
    uint64_t addEntry(uint64_t parent, std::u16string_view name, bool isDirectory);
    void setParent(uint64_t reference, uint64_t parent);
    uint64_t unusedReference();  // a reference no entry has
    void addRawEntry(std::vector<unsigned char> record);  // enumerated as it stands

    // Raw reads of the volume's bytes answer from this image (see
    // tests/support/ntfs_image.h); without one they fail with code 50, and the
    // indexer enumerates the entries above instead.
    void serveImage(std::vector<unsigned char> image);

    // The journal.
    uint64_t journalId() const;
    int64_t nextUsn() const;
    void appendRecord(uint64_t reference, uint64_t parent, std::u16string_view name, bool isDirectory,
                      uint32_t reason);
    void appendRawRecord(std::vector<unsigned char> record);
    void deactivateJournal();  // queries and reads fail with 1179 until a create
    void recreateJournal();    // a new id; positions before now are gone

    // The next `times` calls of the operation fail with code (-1: every call).
    void fail(Operation operation, uint32_t code, int times = -1);
    void clearFailures();
    int calls(Operation operation) const;

private:
    std::shared_ptr<SimulatedVolumeState> state_;
    std::unique_ptr<TempTree> tree_;
};
