#include "EngineFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace PyrCore {

namespace {

constexpr char kPrefix[] = "libpyrcore-";
constexpr size_t kPrefixSize = sizeof(kPrefix) - 1;
constexpr size_t kUniqueSize = 6;  // mkdtemp's XXXXXX
// libclamav nests a few levels at most; a deeper tree is left rather than using up descriptors.
constexpr int kMaxDepth = 32;

std::string TempRoot() {
    const char* root = std::getenv("TMPDIR");
    std::string path = root != nullptr && *root != '\0' ? root : "/tmp";
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Removes the entry name of the folder open at parent, a folder's content first. A folder is
// opened without following a link and only when it belongs to this user. An engine folder
// itself (depth 0) is always a folder: a file or a link of that name is left alone, since it
// may be anyone's.
void RemoveEntry(int parent, const char* name, int depth) noexcept {
    int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (depth > 0 && (errno == ENOTDIR || errno == ELOOP)) ::unlinkat(parent, name, 0);
        return;
    }
    struct stat info {};
    if (depth > kMaxDepth || ::fstat(fd, &info) != 0 || info.st_uid != ::geteuid()) {
        ::close(fd);
        return;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    std::vector<std::string> names;
    try {
        while (dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.emplace_back(entry->d_name);
        }
    } catch (const std::bad_alloc&) {
        // Without memory for the names the folder stays; it is removed by the first engine
        // made once this process is gone.
        ::closedir(dir);
        return;
    }
    for (const std::string& child : names) RemoveEntry(::dirfd(dir), child.c_str(), depth + 1);
    ::closedir(dir);
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

// The owner's pid of an engine folder's name, or 0 when the name is not one.
pid_t OwnerOf(const char* name) {
    if (std::strncmp(name, kPrefix, kPrefixSize) != 0) return 0;
    const char* p = name + kPrefixSize;
    long long pid = 0;
    const char* digits = p;
    while (*p >= '0' && *p <= '9' && pid < (1ll << 31)) pid = pid * 10 + (*p++ - '0');
    if (p == digits || *p != '-' || std::strlen(p + 1) != kUniqueSize || pid <= 0 || pid >= (1ll << 31)) return 0;
    return static_cast<pid_t>(pid);
}

}  // namespace

bool MakeEngineFolder(std::string* path, std::string* cause) {
    *path = TempRoot() + "/" + kPrefix + std::to_string(::getpid()) + "-XXXXXX";
    if (::mkdtemp(&(*path)[0]) == nullptr) {  // mkdtemp makes it with mode 0700
        *cause = std::strerror(errno);
        return false;
    }
    return true;
}

void RemoveEngineFolder(const std::string& path) noexcept {
    if (path.empty()) return;
    size_t slash = path.rfind('/');
    std::string parent;
    try {
        parent = slash == 0 ? "/" : path.substr(0, slash);
    } catch (const std::bad_alloc&) {
        return;  // left to the sweep, as above
    }
    int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    RemoveEntry(fd, path.c_str() + slash + 1, 0);
    ::close(fd);
}

void RemoveOrphanedFolders() {
    int fd = ::open(TempRoot().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    const pid_t self = ::getpid();
    std::vector<std::string> orphans;
    try {
        while (dirent* entry = ::readdir(dir)) {
            pid_t owner = OwnerOf(entry->d_name);
            // A process that is there, whoever's it is (EPERM), keeps its folder; one that is
            // gone (ESRCH) cannot come back for it. A pid that was reused keeps the folder until
            // that process is gone too.
            if (owner != 0 && owner != self && ::kill(owner, 0) != 0 && errno == ESRCH) orphans.emplace_back(entry->d_name);
        }
    } catch (const std::bad_alloc&) {
        ::closedir(dir);
        throw;
    }
    for (const std::string& name : orphans) RemoveEntry(::dirfd(dir), name.c_str(), 0);
    ::closedir(dir);
}

}  // namespace PyrCore
