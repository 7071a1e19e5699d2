#include "FilePlacement.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "HostPath.h"

namespace HvBaseLib {
namespace FilePlacement {

namespace {

constexpr size_t kCopyChunk = 1u << 17;
constexpr int kMaxLinkHops = 40;  // the kernel's own limit for a path

uint64_t RandomWord() {
    uint64_t word = 0;
    if (::getrandom(&word, sizeof(word), GRND_NONBLOCK) == static_cast<ssize_t>(sizeof(word))) return word;
    // Without entropy yet (early boot), time and process still make clashes unlikely; the
    // counter and O_EXCL do the rest.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return (static_cast<uint64_t>(now.tv_nsec) << 20) ^ static_cast<uint64_t>(now.tv_sec) ^
           (static_cast<uint64_t>(::getpid()) << 40);
}

}  // namespace

bool OpenRegularFile(const std::string& path, UniqueFd& fd, struct stat& info) {
    fd.Reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0) return false;
    if (S_ISREG(info.st_mode)) return true;
    errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    return false;
}

std::string TemporaryName() {
    static std::atomic<uint64_t> counter{0};
    const uint64_t word = RandomWord() ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    static const char kHex[] = "0123456789abcdef";
    std::string name = ".hvbase-";
    for (int shift = 60; shift >= 0; shift -= 4) name.push_back(kHex[(word >> shift) & 0xF]);
    name += ".tmp";
    return name;
}

bool SplitPath(const std::string& path, std::string& folder, std::string& name) {
    const size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) return false;
    const size_t slash = path.rfind('/', end);
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    name = path.substr(start, end + 1 - start);
    if (name == "." || name == "..") return false;
    if (slash == std::string::npos) {
        folder = ".";
    } else {
        folder = HostPath::ParentOf(path.substr(0, end + 1));
        if (folder.empty()) folder = "/";
    }
    return true;
}

bool ReadLink(int dirFd, const std::string& name, std::string& target) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlinkat(dirFd, name.c_str(), buffer.data(), buffer.size());
        if (n < 0) return false;
        if (static_cast<size_t>(n) < buffer.size()) {
            target.assign(buffer.data(), static_cast<size_t>(n));
            return true;
        }
        if (buffer.size() >= (1u << 20)) {
            errno = ENAMETOOLONG;
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool FinalTarget(const std::string& path, std::string& target) {
    std::string current = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat info;
        if (::lstat(current.c_str(), &info) != 0) {
            // Not there (yet): this is the name that gets created.
            if (errno != ENOENT) return false;
            target = current;
            return true;
        }
        if (!S_ISLNK(info.st_mode)) {
            target = current;
            return true;
        }
        std::string link;
        if (!ReadLink(AT_FDCWD, current, link)) return false;
        if (link.empty()) {
            errno = ENOENT;
            return false;
        }
        if (link[0] == '/') {
            current = link;
        } else {
            const size_t slash = current.rfind('/');
            current = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + link;
        }
    }
    errno = ELOOP;
    return false;
}

bool CreateTemporaryFile(int dirFd, mode_t mode, UniqueFd& fd, std::string& name) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string candidate = TemporaryName();
        int opened = ::openat(dirFd, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (opened >= 0) {
            fd.Reset(opened);
            name = std::move(candidate);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool CopyContent(int from, int to) {
    // The kernel copies (or shares extents) without the data passing through us; where it
    // cannot, or where it reports the end too early (files of /proc claim size 0), the plain
    // loop below goes on from wherever it stopped.
    for (;;) {
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, kCopyChunk * 8, 0);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    std::vector<char> buffer(kCopyChunk);
    for (;;) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        if (!WriteAll(to, buffer.data(), static_cast<size_t>(n))) return false;
    }
}

bool Publish(int dirFd, const std::string& temporary, const std::string& name, Existing existing) {
    if (existing == Existing::Replace) return ::renameat(dirFd, temporary.c_str(), dirFd, name.c_str()) == 0;
    if (::renameat2(dirFd, temporary.c_str(), dirFd, name.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    // A file system without RENAME_NOREPLACE: a hard link never replaces either.
    if (::linkat(dirFd, temporary.c_str(), dirFd, name.c_str(), 0) == 0) {
        ::unlinkat(dirFd, temporary.c_str(), 0);
        return true;
    }
    if (errno == EEXIST) return false;
    // Folders cannot be linked; renaming one over an existing folder fails unless that is
    // empty, so only the empty one is at risk, and only when it appears in between.
    struct stat info;
    if (::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(dirFd, temporary.c_str(), dirFd, name.c_str()) == 0;
}

void DiscardQuietly(int dirFd, const std::string& name) {
    const int saved = errno;
    ::unlinkat(dirFd, name.c_str(), 0);
    errno = saved;
}

}  // namespace FilePlacement
}  // namespace HvBaseLib
