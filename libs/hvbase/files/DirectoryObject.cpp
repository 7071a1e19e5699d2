#include "DirectoryObject.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "FailureLog.h"
#include "FileEnumerator.h"
#include "FilePlacement.h"
#include "HostPath.h"
#include "SystemPath.h"
#include "TreeCopy.h"
#include "TreeRemoval.h"
#include "UniqueFd.h"

namespace HvBaseLib {

namespace {

bool RemoveFolder(const std::string& path, bool flag) {
    // SplitPath refuses the root, "." and "..": nothing is emptied that cannot go itself.
    std::string folder, name;
    if (!FilePlacement::SplitPath(path, folder, name)) {
        errno = EINVAL;
        return false;
    }
    UniqueFd parent(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info;
    if (!parent.Valid() || ::fstatat(parent.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISLNK(info.st_mode)) {
        // A link to a folder goes as a link; what it leads to stays.
        struct stat target;
        if (::fstatat(parent.Get(), name.c_str(), &target, 0) != 0) return false;
        if (!S_ISDIR(target.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
        return ::unlinkat(parent.Get(), name.c_str(), 0) == 0;
    }
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    if (!flag) return ::unlinkat(parent.Get(), name.c_str(), AT_REMOVEDIR) == 0;
    return TreeRemoval::RemoveEntry(parent.Get(), name);
}

}  // namespace

bool DirectoryObject::PathIsDir(const wchar_t* path) {
    if (path == nullptr) return false;
    try {
        return HostPath::IsDirectory(SystemPath(path));
    } catch (...) {
        return RefuseWith(ENOMEM, "PathIsDir", std::string());
    }
}

bool DirectoryObject::CreateDirectory(const wchar_t* path) {
    if (path == nullptr) return RefuseWith(EINVAL, "CreateDirectory", std::string());
    try {
        const std::string folder = SystemPath(path);
        return LogUnlessDone(HostPath::MakeDirectories(folder), "CreateDirectory", folder);
    } catch (...) {
        return RefuseWith(ENOMEM, "CreateDirectory", std::string());
    }
}

bool DirectoryObject::CopyDirectory(const wchar_t* source, const wchar_t* destination, bool flag) {
    if (source == nullptr || destination == nullptr) return RefuseWith(EINVAL, "CopyDirectory", std::string());
    try {
        const std::string from = SystemPath(source);
        const std::string to = SystemPath(destination);
        return LogUnlessDone(TreeCopy(flag).Run(from, to), "CopyDirectory", BothPaths(from, to));
    } catch (...) {
        return RefuseWith(ENOMEM, "CopyDirectory", std::string());
    }
}

bool DirectoryObject::RemoveDirectory(const wchar_t* path, bool flag) {
    if (path == nullptr) return RefuseWith(EINVAL, "RemoveDirectory", std::string());
    try {
        const std::string folder = SystemPath(path);
        return LogUnlessDone(RemoveFolder(folder, flag), "RemoveDirectory", folder);
    } catch (...) {
        return RefuseWith(ENOMEM, "RemoveDirectory", std::string());
    }
}

bool DirectoryObject::EnumFiles(const wchar_t* folder, const wchar_t* pattern, uint32_t count,
                                HvBase::FileCallback* callback) {
    if (folder == nullptr || callback == nullptr) return RefuseWith(EINVAL, "EnumFiles", std::string());
    std::string narrowFolder;
    try {
        const std::string narrowPattern = pattern != nullptr ? SystemPath(pattern) : std::string();
        narrowFolder = SystemPath(folder);
        FileEnumerator enumerator(narrowPattern, static_cast<int32_t>(count), callback);
        // The walk writes the cause of its failure itself, naming the folder that failed.
        return enumerator.Run(std::wstring(folder));
    } catch (...) {
        return RefuseWith(ENOMEM, "EnumFiles", narrowFolder);
    }
}

}  // namespace HvBaseLib
