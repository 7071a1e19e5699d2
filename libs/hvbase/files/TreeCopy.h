// Copying a folder with everything below it. Links are copied as links and never followed,
// regular files with their content and permission bits, new folders with their permission
// bits (a folder already in the destination keeps its own). Pipes, sockets and devices make
// the copy fail.
//
// A destination that does not exist is built under a temporary name beside it and renamed
// into place whole. Into an existing destination the copy merges entry by entry, each file
// appearing or being replaced in one step and each new sub-folder appearing whole. A replaced
// entry is kept aside under a temporary name in its folder until the whole merge has
// succeeded; when it fails, what the copy added is taken away again and every replaced entry
// is put back, so that the destination is as it was.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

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
    // Merges into the existing folder dstFd, the folder m_folders[folder] of the destination,
    // noting every change in m_steps.
    bool MergeInto(int srcFd, int dstFd, size_t folder);
    // Replaces the file or link name of dstFd by a copy of srcFd/name, keeping the original
    // aside; aside gets its temporary name.
    bool ReplaceLeaf(int srcFd, const std::string& name, bool isLink, int dstFd, std::string& aside);
    // After the whole merge: drops the originals kept aside (done) or undoes every step in
    // reverse order (failed). topFd is the destination.
    void FinishMerge(int topFd, bool done);
    // Which folder of the copy a new folder is: the destination of the whole copy, or one below.
    enum class Level { Top, Below };
    // Copies the open source folder as a new folder under a temporary name in dstFd, then
    // renames it to name, never replacing anything there.
    bool CopyFolderAside(int srcFolder, mode_t mode, int dstFd, const std::string& name, Level level);
    // Copies the file or link name of srcFd to dstFd/target, target being created anew.
    bool CopyLeaf(int srcFd, const std::string& name, bool isLink, int dstFd, const std::string& target);
    // Opens the source folder name of srcFd, refusing the destination itself (a copy into
    // itself would never end).
    int OpenSourceFolder(int srcFd, const std::string& name, mode_t& mode);

    // One change of a merge: name added to a folder of the destination, or replaced with its
    // original kept as aside in the same folder.
    struct MergeStep {
        size_t folder;
        std::string name;
        std::string aside;  // empty for an added entry
    };

    bool m_overwrite;
    // The folders of the destination a merge went into, as paths below it ("" the destination
    // itself); steps name them by index and are undone through no-follow opens from the top.
    std::vector<std::string> m_folders;
    std::vector<MergeStep> m_steps;
    dev_t m_destinationDevice = 0;
    ino_t m_destinationInode = 0;
};

}  // namespace HvBaseLib
