// The walk behind EnumFiles: depth first, the entries of each folder in byte order of their
// names, a folder reported before what lies below it. Links are reported as what they are and
// never entered. A sub-folder that may not be read, or that went away since its folder was
// read, is reported without its content (its cause goes to the library's log); one that cannot
// be read for any other reason, lack of descriptors or memory among them, fails the walk.
// Each folder is read when the walk gets to it, so what the callback changes is seen.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FolderEntries.h"
#include "HvBaseCallbacks.h"
#include "UniqueFd.h"

namespace HvBaseLib {

class FileEnumerator {
public:
    // pattern: shell wildcards matched against each entry's name, empty for every entry.
    // depth: how many levels below the folder are entered; negative for all of them.
    FileEnumerator(std::string pattern, int32_t depth, HvBase::FileCallback* callback);
    ~FileEnumerator();
    FileEnumerator(const FileEnumerator&) = delete;
    FileEnumerator& operator=(const FileEnumerator&) = delete;

    // False when the folder itself, or a folder below it, cannot be read.
    bool Run(const std::wstring& folder);

    // At most this many folders of the walk stay open, however deep the tree: the shallower
    // ones are closed and found again through ".." on the way back up. With the one being
    // opened, or the one a record of the log needs, the walk holds 32 descriptors at most.
    static constexpr size_t kOpenLevels = 31;

private:
    struct Level {
        FolderListing listing;
        size_t next = 0;        // the entry reported next
        size_t pathSize = 0;    // of m_path up to and including the separator after this folder
        UniqueFd fd;            // closed for the shallow levels of a deep walk
        dev_t device = 0;       // what the folder was when it was closed, to find it again
        ino_t inode = 0;
    };

    struct Failure {
        const char* operation = "EnumFiles failed on";
        std::string path;
        int error = 0;
    };

    bool Walk();
    // Keeps the cause for the log, with the first pathSize characters of m_path; answers false.
    bool Fail(const char* operation, size_t pathSize, int error);
    // Takes fd over as a new deepest level.
    bool Enter(UniqueFd fd);
    bool EnterFolder(int parentFd, const char* name);
    bool Leave();
    bool CloseShallowest();
    void AppendName(const char* name, size_t size);
    std::string PathText(size_t size) const;

    std::string m_pattern;
    int32_t m_depth;
    HvBase::FileCallback* m_callback;
    // One level per folder being walked, kept for the next folder at that depth.
    std::vector<std::unique_ptr<Level>> m_levels;
    size_t m_active = 0;     // levels in use
    size_t m_firstOpen = 0;  // the levels from here to the deepest have their folder open
    std::wstring m_path;     // the path of the entry at hand, built in place
    Failure m_failure;
};

}  // namespace HvBaseLib
