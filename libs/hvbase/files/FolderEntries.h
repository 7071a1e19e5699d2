// The entries of an open folder, read in one go and sorted by name (byte order), each with its
// kind as the entry itself is (links are never looked through). Reading everything before
// acting on any entry lets the callers remove, copy or report entries while they walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace HvBaseLib {

struct FolderEntry {
    enum class Kind { Folder, File, Link, Other };
    std::string name;
    Kind kind = Kind::Other;
};

// Every entry of the folder fd except "." and ".."; fd itself is neither moved nor closed.
// An entry that goes away while it is being looked at is left out.
bool ReadFolderEntries(int fd, std::vector<FolderEntry>& entries);

// The same entries packed for walks over large trees: all names in one buffer, each ended by a
// zero byte, and a small record per entry. A listing read again keeps its buffers, so a walk
// that keeps one per level allocates next to nothing once it has warmed up.
class FolderListing {
public:
    // Reads fd from where it stands (a descriptor just opened: from the start) and moves it to
    // the end; false with errno set when the folder cannot be read.
    bool Read(int fd);

    size_t Size() const { return m_entries.size(); }
    const char* Name(size_t i) const { return m_names.data() + m_entries[i].offset; }
    size_t NameSize(size_t i) const { return m_entries[i].size; }
    FolderEntry::Kind KindOf(size_t i) const { return m_entries[i].kind; }

private:
    struct Entry {
        size_t offset;
        uint32_t size;
        FolderEntry::Kind kind;
    };
    std::string m_names;
    std::vector<Entry> m_entries;
};

}  // namespace HvBaseLib
