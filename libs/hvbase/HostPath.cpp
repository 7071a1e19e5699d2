#include "HostPath.h"

#include <cerrno>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <vector>

namespace HvBaseLib {
namespace HostPath {

std::string HostFolder() {
    // readlink neither terminates nor says whether it cut: grow until the answer fits.
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return std::string();
        if (static_cast<size_t>(n) < buffer.size()) {
            std::string exe(buffer.data(), static_cast<size_t>(n));
            size_t slash = exe.rfind('/');
            return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
        }
        if (buffer.size() >= (1u << 20)) return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

bool IsDirectory(const std::string& path) {
    struct stat info;
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string ParentOf(const std::string& path) {
    size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) return std::string();  // "" or only slashes: the root
    size_t slash = path.rfind('/', end);
    if (slash == std::string::npos) return std::string();
    size_t keep = path.find_last_not_of('/', slash);
    // "/name" has the root as parent; keep its one slash.
    return keep == std::string::npos ? std::string("/") : path.substr(0, keep + 1);
}

bool MakeDirectories(const std::string& path) {
    if (path.empty()) return false;
    // Try the folder itself first and walk up only on ENOENT, so that existing ancestors are
    // never touched (mkdir on them may answer EACCES or EROFS instead of EEXIST).
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    if (errno == ENOENT) {
        std::string parent = ParentOf(path);
        if (parent.empty() || parent == path || !MakeDirectories(parent)) return false;
        if (::mkdir(path.c_str(), 0777) == 0) return true;
    }
    // EEXIST, or someone else made it meanwhile: fine as long as it is a folder now. The
    // mkdir's errno is the cause a caller reports: the stat must not replace it (a folder that
    // may not be made does not exist either, and ENOENT would hide EACCES).
    const int cause = errno;
    if (IsDirectory(path)) return true;
    errno = cause;
    return false;
}

}  // namespace HostPath
}  // namespace HvBaseLib
