/*
 * Removes one entry of an open folder, descending depth first because a folder must be empty
 * before it can go. The first failure stops the walk, and what was removed by then stays removed.
 */
#include "TreeRemoval.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "FolderEntries.h"
#include "UniqueFd.h"

namespace HvBaseLib {
namespace TreeRemoval {

namespace {

bool RemoveFolder(int parentFd, const std::string& name, bool takeAccess) {
    // Mode 0700 lets the owner list and empty the folder, so it must be set before the open.
    if (takeAccess && ::fchmodat(parentFd, name.c_str(), 0700, 0) != 0) return false;
    UniqueFd folder(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.Valid()) return false;
    std::vector<FolderEntry> entries;
    if (!ReadFolderEntries(folder.Get(), entries)) return false;
    for (const FolderEntry& entry : entries) {
        // ENOENT counts as success only for entries that are not folders.
        const bool removed = entry.kind == FolderEntry::Kind::Folder
                                 ? RemoveFolder(folder.Get(), entry.name, takeAccess)
                                 : ::unlinkat(folder.Get(), entry.name.c_str(), 0) == 0 || errno == ENOENT;
        if (!removed) return false;
    }
    folder.Reset();
    return ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace

bool RemoveEntry(int parentFd, const std::string& name, bool takeAccess) {
    struct stat info;
    // A link is judged as itself: it is unlinked and its target stays.
    if (::fstatat(parentFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISDIR(info.st_mode)) return RemoveFolder(parentFd, name, takeAccess);
    return ::unlinkat(parentFd, name.c_str(), 0) == 0;
}

}  // namespace TreeRemoval
}  // namespace HvBaseLib
