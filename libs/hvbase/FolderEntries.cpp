/*
 * Lists an open folder through a second descriptor, takes each entry's kind from readdir or,
 * failing that, from fstatat, and sorts the result by name. Callers get the full list or false;
 * after false, entries may hold a partial, unsorted list that must not be used.
 */
#include "FolderEntries.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace HvBaseLib {

namespace {

FolderEntry::Kind KindOfMode(mode_t mode) {
    if (S_ISDIR(mode)) return FolderEntry::Kind::Folder;
    if (S_ISREG(mode)) return FolderEntry::Kind::File;
    if (S_ISLNK(mode)) return FolderEntry::Kind::Link;
    return FolderEntry::Kind::Other;
}

}  // namespace

bool ReadFolderEntries(int fd, std::vector<FolderEntry>& entries) {
    entries.clear();
    // A description of its own, so that the caller's descriptor keeps its offset; the stream
    // owns and closes it.
    const int own = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) return false;
    std::unique_ptr<DIR, int (*)(DIR*)> stream(::fdopendir(own), ::closedir);
    // fdopendir takes over the descriptor only when it succeeds, so on failure it is closed here.
    if (!stream) {
        ::close(own);
        return false;
    }
    for (;;) {
        // readdir returns null both at the end and on an error; only errno tells them apart, so it
        // is cleared before each call.
        errno = 0;
        const dirent* entry = ::readdir(stream.get());
        if (entry == nullptr) {
            if (errno != 0) return false;
            break;
        }
        const char* name = entry->d_name;
        // Only the exact names "." and ".." are skipped; ".x" and "..." are kept.
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        FolderEntry item;
        item.name = name;
        switch (entry->d_type) {
            case DT_DIR: item.kind = FolderEntry::Kind::Folder; break;
            case DT_REG: item.kind = FolderEntry::Kind::File; break;
            case DT_LNK: item.kind = FolderEntry::Kind::Link; break;
            case DT_UNKNOWN: {
                // Some file systems do not say: ask for the entry itself.
                struct stat info;
                if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                    // The entry was removed after readdir returned it; any other failure ends the
                    // whole read.
                    if (errno == ENOENT) continue;
                    return false;
                }
                item.kind = KindOfMode(info.st_mode);
                break;
            }
            default: item.kind = FolderEntry::Kind::Other; break;
        }
        entries.push_back(std::move(item));
    }
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return true;
}

}  // namespace HvBaseLib
