// The entries of an open folder, read in one go and sorted by name (byte order), each with its
// kind as the entry itself is (links are never looked through). Reading everything before
// acting on any entry lets the callers remove, copy or report entries while they walk.
#pragma once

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

}  // namespace HvBaseLib
