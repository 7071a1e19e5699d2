#include "FolderEntries.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "UniqueFd.h"

namespace HvBaseLib {

namespace {

FolderEntry::Kind KindOfMode(mode_t mode) {
    if (S_ISDIR(mode)) return FolderEntry::Kind::Folder;
    if (S_ISREG(mode)) return FolderEntry::Kind::File;
    if (S_ISLNK(mode)) return FolderEntry::Kind::Link;
    return FolderEntry::Kind::Other;
}

// Big enough that a folder of a few hundred entries comes in one system call.
constexpr size_t kReadSize = 32768;

}  // namespace

bool FolderListing::Read(int fd) {
    m_names.clear();
    m_entries.clear();
    // The records straight from the kernel: no stream of its own, so no second descriptor.
    alignas(dirent64) char buffer[kReadSize];
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            FolderEntry::Kind kind;
            switch (entry->d_type) {
                case DT_DIR: kind = FolderEntry::Kind::Folder; break;
                case DT_REG: kind = FolderEntry::Kind::File; break;
                case DT_LNK: kind = FolderEntry::Kind::Link; break;
                case DT_UNKNOWN: {
                    // Some file systems do not say: ask for the entry itself.
                    struct stat info;
                    if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                        if (errno == ENOENT) continue;
                        return false;
                    }
                    kind = KindOfMode(info.st_mode);
                    break;
                }
                default: kind = FolderEntry::Kind::Other; break;
            }
            const size_t size = std::strlen(name);
            m_entries.push_back({m_names.size(), static_cast<uint32_t>(size), kind});
            m_names.append(name, size + 1);
        }
    }
    // Names are short and mostly differ early: compared in place, byte by byte as unsigned.
    const auto* names = reinterpret_cast<const unsigned char*>(m_names.data());
    std::sort(m_entries.begin(), m_entries.end(), [names](const Entry& a, const Entry& b) {
        const unsigned char* x = names + a.offset;
        const unsigned char* y = names + b.offset;
        const size_t n = std::min(a.size, b.size);
        for (size_t i = 0; i < n; ++i) {
            if (x[i] != y[i]) return x[i] < y[i];
        }
        return a.size < b.size;
    });
    return true;
}

bool ReadFolderEntries(int fd, std::vector<FolderEntry>& entries) {
    entries.clear();
    // A description of its own, so that the caller's descriptor keeps its offset.
    UniqueFd own(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    FolderListing listing;
    if (!own.Valid() || !listing.Read(own.Get())) return false;
    entries.reserve(listing.Size());
    for (size_t i = 0; i < listing.Size(); ++i) {
        entries.push_back({std::string(listing.Name(i), listing.NameSize(i)), listing.KindOf(i)});
    }
    return true;
}

}  // namespace HvBaseLib
