// Copying a folder with everything below it. Links are copied as links and never followed,
// regular files with their content and permission bits, new folders with their permission
// bits (a folder already in the destination keeps its own). Pipes, sockets and devices make
// the copy fail.
//
// A destination that does not exist is built under a temporary name beside it and renamed
// into place whole. Into an existing destination the copy merges entry by entry, each file
// appearing or being replaced in one step and each new sub-folder appearing whole; when that
// fails, what the copy added is taken away again (a replaced file cannot be given back).
#pragma once

#include <sys/types.h>

#include <string>

namespace HvBaseLib {

class TreeCopy {
public:
    // overwrite: existing files of the destination are replaced; without it the first one
    // makes the copy fail.
    explicit TreeCopy(bool overwrite) : m_overwrite(overwrite) {}

    bool Run(const std::string& source, const std::string& destination);

private:
    // Fills the folder dstFd, which this copy made and nobody else sees yet.
    bool CopyInto(int srcFd, int dstFd);
    // Merges into the existing folder dstFd; on failure removes what it added there.
    bool MergeInto(int srcFd, int dstFd);
    // Copies the open source folder as a new folder under a temporary name in dstFd, then
    // renames it to name, never replacing anything there. top: that folder is the destination
    // of the whole copy.
    bool CopyFolderAside(int srcFolder, mode_t mode, int dstFd, const std::string& name, bool top);
    // Copies the file or link name of srcFd to dstFd/target, target being created anew.
    bool CopyLeaf(int srcFd, const std::string& name, bool isLink, int dstFd, const std::string& target);
    // Opens the source folder name of srcFd, refusing the destination itself (a copy into
    // itself would never end).
    int OpenSourceFolder(int srcFd, const std::string& name, mode_t& mode);

    bool m_overwrite;
    dev_t m_destinationDevice = 0;
    ino_t m_destinationInode = 0;
};

}  // namespace HvBaseLib
