#include "HostPath.h"

#include <cerrno>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>


namespace HvBaseLib {
namespace HostPath {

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
