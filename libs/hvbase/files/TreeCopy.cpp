#include "TreeCopy.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "FailureLog.h"
#include "FilePlacement.h"
#include "FolderEntries.h"
#include "TreeRemoval.h"
#include "UniqueFd.h"

namespace HvBaseLib {

namespace {

constexpr mode_t kPermissionBits = 07777;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Closes fd and tells whether everything written through it arrived (NFS reports late).
bool CloseChecked(UniqueFd& fd) { return ::close(fd.Release()) == 0; }

}  // namespace

bool TreeCopy::Run(const std::string& source, const std::string& destination) {
    // The source named by the caller may be a link to a folder; only links below it are kept as links.
    UniqueFd src(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat srcInfo;
    if (!src.Valid() || ::fstat(src.Get(), &srcInfo) != 0) return false;
    std::string folder, name;
    if (!FilePlacement::SplitPath(destination, folder, name)) return false;
    UniqueFd parent(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.Valid()) return false;

    struct stat dstInfo;
    if (::fstatat(parent.Get(), name.c_str(), &dstInfo, AT_SYMLINK_NOFOLLOW) == 0) {
        UniqueFd dst(::openat(parent.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dst.Valid() || ::fstat(dst.Get(), &dstInfo) != 0) return false;
        if (dstInfo.st_dev == srcInfo.st_dev && dstInfo.st_ino == srcInfo.st_ino) return false;
        m_destinationDevice = dstInfo.st_dev;
        m_destinationInode = dstInfo.st_ino;
        m_folders.assign(1, std::string());
        m_steps.clear();
        const bool merged = MergeInto(src.Get(), dst.Get(), 0);
        const int saved = errno;
        FinishMerge(dst.Get(), merged);
        errno = saved;
        return merged;
    }
    if (errno != ENOENT) return false;
    return CopyFolderAside(src.Get(), srcInfo.st_mode, parent.Get(), name, Level::Top);
}

int TreeCopy::OpenSourceFolder(int srcFd, const std::string& name, mode_t& mode) {
    UniqueFd folder(::openat(srcFd, name.c_str(), kFolderFlags));
    struct stat info;
    if (!folder.Valid() || ::fstat(folder.Get(), &info) != 0) return -1;
    if (info.st_dev == m_destinationDevice && info.st_ino == m_destinationInode) {
        errno = EINVAL;
        return -1;
    }
    mode = info.st_mode;
    return folder.Release();
}

bool TreeCopy::CopyFolderAside(int srcFolder, mode_t mode, int dstFd, const std::string& name, Level level) {
    std::string temporary;
    for (int attempt = 0;; ++attempt) {
        temporary = FilePlacement::TemporaryName();
        if (::mkdirat(dstFd, temporary.c_str(), 0700) == 0) break;
        if (errno != EEXIST || attempt >= 16) return false;
    }
    bool copied = false;
    {
        UniqueFd made(::openat(dstFd, temporary.c_str(), kFolderFlags));
        struct stat info;
        if (made.Valid() && ::fstat(made.Get(), &info) == 0) {
            if (level == Level::Top) {
                m_destinationDevice = info.st_dev;
                m_destinationInode = info.st_ino;
            }
            // The final mode last: a read-only folder still takes its content first.
            copied = CopyInto(srcFolder, made.Get()) && ::fchmod(made.Get(), mode & kPermissionBits) == 0;
        }
    }
    if (copied && FilePlacement::Publish(dstFd, temporary, name, FilePlacement::Existing::Keep)) return true;
    const int saved = errno;
    TreeRemoval::RemoveEntry(dstFd, temporary, TreeRemoval::FolderAccess::Take);
    errno = saved;
    return false;
}

bool TreeCopy::CopyLeaf(int srcFd, const std::string& name, bool isLink, int dstFd, const std::string& target) {
    if (isLink) {
        std::string link;
        return FilePlacement::ReadLink(srcFd, name, link) && ::symlinkat(link.c_str(), dstFd, target.c_str()) == 0;
    }
    UniqueFd in(::openat(srcFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat info;
    if (!in.Valid() || ::fstat(in.Get(), &info) != 0) return false;
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return false;
    }
    UniqueFd out(::openat(dstFd, target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.Valid()) return false;
    bool copied = FilePlacement::CopyContent(in.Get(), out.Get()) &&
                  ::fchmod(out.Get(), info.st_mode & kPermissionBits) == 0;
    copied = CloseChecked(out) && copied;
    if (!copied) FilePlacement::DiscardQuietly(dstFd, target);
    return copied;
}

bool TreeCopy::CopyInto(int srcFd, int dstFd) {
    std::vector<FolderEntry> entries;
    if (!ReadFolderEntries(srcFd, entries)) return false;
    for (const FolderEntry& entry : entries) {
        switch (entry.kind) {
            case FolderEntry::Kind::Folder: {
                mode_t mode = 0;
                UniqueFd sub(OpenSourceFolder(srcFd, entry.name, mode));
                if (!sub.Valid() || ::mkdirat(dstFd, entry.name.c_str(), 0700) != 0) return false;
                UniqueFd made(::openat(dstFd, entry.name.c_str(), kFolderFlags));
                if (!made.Valid() || !CopyInto(sub.Get(), made.Get()) ||
                    ::fchmod(made.Get(), mode & kPermissionBits) != 0) {
                    return false;
                }
                break;
            }
            case FolderEntry::Kind::File:
            case FolderEntry::Kind::Link:
                if (!CopyLeaf(srcFd, entry.name, entry.kind == FolderEntry::Kind::Link, dstFd, entry.name)) return false;
                break;
            case FolderEntry::Kind::Other:
                // Pipes, sockets and devices are no content to copy.
                errno = EINVAL;
                return false;
        }
    }
    return true;
}

bool TreeCopy::MergeInto(int srcFd, int dstFd, size_t folder) {
    std::vector<FolderEntry> entries;
    if (!ReadFolderEntries(srcFd, entries)) return false;
    for (const FolderEntry& entry : entries) {
        struct stat existing;
        const bool exists = ::fstatat(dstFd, entry.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
        if (!exists && errno != ENOENT) return false;
        switch (entry.kind) {
            case FolderEntry::Kind::Folder: {
                mode_t mode = 0;
                UniqueFd sub(OpenSourceFolder(srcFd, entry.name, mode));
                if (!sub.Valid()) return false;
                if (!exists) {
                    if (!CopyFolderAside(sub.Get(), mode, dstFd, entry.name, Level::Below)) return false;
                    m_steps.push_back({folder, entry.name, std::string()});
                    break;
                }
                // A file or a link where a folder goes is not replaced: never through a link,
                // and a folder never appears in one step over something else.
                if (!S_ISDIR(existing.st_mode)) {
                    errno = ENOTDIR;
                    return false;
                }
                UniqueFd into(::openat(dstFd, entry.name.c_str(), kFolderFlags));
                if (!into.Valid()) return false;
                m_folders.push_back(m_folders[folder].empty() ? entry.name : m_folders[folder] + "/" + entry.name);
                if (!MergeInto(sub.Get(), into.Get(), m_folders.size() - 1)) return false;
                break;
            }
            case FolderEntry::Kind::File:
            case FolderEntry::Kind::Link: {
                const bool isLink = entry.kind == FolderEntry::Kind::Link;
                if (exists && (!m_overwrite || S_ISDIR(existing.st_mode))) {
                    errno = EEXIST;
                    return false;
                }
                if (exists) {
                    std::string aside;
                    if (!ReplaceLeaf(srcFd, entry.name, isLink, dstFd, aside)) return false;
                    m_steps.push_back({folder, entry.name, aside});
                    break;
                }
                const std::string temporary = FilePlacement::TemporaryName();
                if (!CopyLeaf(srcFd, entry.name, isLink, dstFd, temporary)) return false;
                if (!FilePlacement::Publish(dstFd, temporary, entry.name, FilePlacement::Existing::Keep)) {
                    FilePlacement::DiscardQuietly(dstFd, temporary);
                    return false;
                }
                m_steps.push_back({folder, entry.name, std::string()});
                break;
            }
            case FolderEntry::Kind::Other:
                errno = EINVAL;
                return false;
        }
    }
    return true;
}

bool TreeCopy::ReplaceLeaf(int srcFd, const std::string& name, bool isLink, int dstFd, std::string& aside) {
    aside = FilePlacement::TemporaryName();
    if (!CopyLeaf(srcFd, name, isLink, dstFd, aside)) return false;
    // One step where the file system can: the copy takes the name and the original takes the
    // copy's temporary name, so that readers never find the name missing.
    if (::renameat2(dstFd, aside.c_str(), dstFd, name.c_str(), RENAME_EXCHANGE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        FilePlacement::DiscardQuietly(dstFd, aside);
        return false;
    }
    // Elsewhere in two: the original moves aside, then the copy takes its name.
    const std::string copy = aside;
    aside = FilePlacement::TemporaryName();
    if (!FilePlacement::Publish(dstFd, name, aside, FilePlacement::Existing::Keep)) {
        FilePlacement::DiscardQuietly(dstFd, copy);
        return false;
    }
    if (FilePlacement::Publish(dstFd, copy, name, FilePlacement::Existing::Keep)) return true;
    const int saved = errno;
    (void)::renameat(dstFd, aside.c_str(), dstFd, name.c_str());
    ::unlinkat(dstFd, copy.c_str(), 0);
    errno = saved;
    return false;
}

void TreeCopy::FinishMerge(int topFd, bool done) {
    // Folders are opened again from the top, one no-follow step per name; the steps of one
    // folder mostly follow each other, so the last one opened is kept.
    size_t openIndex = 0;
    UniqueFd opened;
    auto folderOf = [&](size_t index) -> int {
        if (index == 0) return topFd;
        if (opened.Valid() && openIndex == index) return opened.Get();
        opened.Reset();
        const std::string& path = m_folders[index];
        UniqueFd current;
        size_t start = 0;
        while (start <= path.size()) {
            const size_t slash = std::min(path.find('/', start), path.size());
            const int base = current.Valid() ? current.Get() : topFd;
            UniqueFd next(::openat(base, path.substr(start, slash - start).c_str(), kFolderFlags));
            if (!next.Valid()) return -1;
            current = std::move(next);
            start = slash + 1;
        }
        opened = std::move(current);
        openIndex = index;
        return opened.Get();
    };
    auto note = [&](const char* what, size_t index, const std::string& name) {
        const std::string& folder = m_folders[index];
        LogFailure(what, folder.empty() ? name : folder + "/" + name, errno);
    };
    if (done) {
        for (const MergeStep& step : m_steps) {
            if (step.aside.empty()) continue;
            const int fd = folderOf(step.folder);
            if (fd < 0 || ::unlinkat(fd, step.aside.c_str(), 0) != 0) note("CopyDirectory: drop the original kept aside", step.folder, step.aside);
        }
    } else {
        for (auto it = m_steps.rbegin(); it != m_steps.rend(); ++it) {
            const int fd = folderOf(it->folder);
            const bool undone = fd >= 0 && (it->aside.empty() ? TreeRemoval::RemoveEntry(fd, it->name, TreeRemoval::FolderAccess::Take)
                                                               : ::renameat(fd, it->aside.c_str(), fd, it->name.c_str()) == 0);
            if (!undone) note(it->aside.empty() ? "CopyDirectory: take back the added" : "CopyDirectory: put back the original", it->folder, it->name);
        }
    }
    m_steps.clear();
    m_folders.clear();
}

}  // namespace HvBaseLib
