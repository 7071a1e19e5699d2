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

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Entries that appear while a folder is emptied are taken in a few more rounds, not for ever.
constexpr int kListingRounds = 4;
// How often an entry is tried again as the other kind when it changed kind under us.
constexpr int kKindChanges = 4;

bool RemoveNamed(int parentFd, const std::string& name, bool asFolder, bool takeAccess);

enum class Outcome { Removed, Failed, NoFolder };

// Empties and removes the folder name of parentFd. Every step names the entry relative to the
// descriptor of its folder and never follows a link: the mode is changed through the folder's
// own descriptor (fchmodat would follow a link swapped in for it). NoFolder: something else
// stands at name by now.
Outcome RemoveFolder(int parentFd, const std::string& name, bool takeAccess) {
    {
        UniqueFd folder(::openat(parentFd, name.c_str(), kFolderFlags));
        if (!folder.Valid()) {
            // O_NOFOLLOW on a link answers ELOOP, O_DIRECTORY on anything else ENOTDIR.
            return errno == ELOOP || errno == ENOTDIR ? Outcome::NoFolder : Outcome::Failed;
        }
        if (takeAccess && ::fchmod(folder.Get(), 0700) != 0) return Outcome::Failed;
        // The folder is read again only when entries came meanwhile and it could not go.
        std::vector<FolderEntry> entries;
        for (int round = 0;; ++round) {
            if (!ReadFolderEntries(folder.Get(), entries)) return Outcome::Failed;
            for (const FolderEntry& entry : entries) {
                if (!RemoveNamed(folder.Get(), entry.name, entry.kind == FolderEntry::Kind::Folder, takeAccess)) {
                    return Outcome::Failed;
                }
            }
            if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0) return Outcome::Removed;
            if (errno == ENOTDIR) return Outcome::NoFolder;
            if ((errno != ENOTEMPTY && errno != EEXIST) || round + 1 == kListingRounds) return Outcome::Failed;
        }
    }
}

// Removes name of parentFd as the kind it was seen as; when another kind stands there by now
// (a folder swapped for a link, or the other way round), as that kind. Gone already is done.
bool RemoveNamed(int parentFd, const std::string& name, bool asFolder, bool takeAccess) {
    for (int attempt = 0; attempt < kKindChanges; ++attempt, asFolder = !asFolder) {
        if (asFolder) {
            const Outcome outcome = RemoveFolder(parentFd, name, takeAccess);
            if (outcome == Outcome::Removed) return true;
            if (outcome == Outcome::Failed) return errno == ENOENT;
        } else {
            if (::unlinkat(parentFd, name.c_str(), 0) == 0 || errno == ENOENT) return true;
            if (errno != EISDIR) return false;
        }
    }
    return false;
}

}  // namespace

bool RemoveEntry(int parentFd, const std::string& name, FolderAccess access) {
    struct stat info;
    if (::fstatat(parentFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return RemoveNamed(parentFd, name, S_ISDIR(info.st_mode), access == FolderAccess::Take);
}

}  // namespace TreeRemoval
}  // namespace HvBaseLib
