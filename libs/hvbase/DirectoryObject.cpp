#include "DirectoryObject.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "FileEnumerator.h"
#include "FilePlacement.h"
#include "HostPath.h"
#include "SystemPath.h"
#include "TreeCopy.h"
#include "TreeRemoval.h"
#include "UniqueFd.h"

namespace HvBaseLib {

bool DirectoryObject::PathIsDir(const wchar_t* path) {
    if (path == nullptr) return false;
    try {
        return HostPath::IsDirectory(SystemPath(path));
    } catch (...) {
        return false;
    }
}

bool DirectoryObject::CreateDirectory(const wchar_t* path) {
    if (path == nullptr) return false;
    try {
        return HostPath::MakeDirectories(SystemPath(path));
    } catch (...) {
        return false;
    }
}

bool DirectoryObject::CopyDirectory(const wchar_t* source, const wchar_t* destination, bool flag) {
    if (source == nullptr || destination == nullptr) return false;
    try {
        return TreeCopy(flag).Run(SystemPath(source), SystemPath(destination));
    } catch (...) {
        return false;
    }
}

bool DirectoryObject::RemoveDirectory(const wchar_t* path, bool flag) {
    if (path == nullptr) return false;
    try {
        // SplitPath refuses the root, "." and "..": nothing is emptied that cannot go itself.
        std::string folder, name;
        if (!FilePlacement::SplitPath(SystemPath(path), folder, name)) return false;
        UniqueFd parent(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat info;
        if (!parent.Valid() || ::fstatat(parent.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
        if (S_ISLNK(info.st_mode)) {
            // A link to a folder goes as a link; what it leads to stays.
            struct stat target;
            return ::fstatat(parent.Get(), name.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode) &&
                   ::unlinkat(parent.Get(), name.c_str(), 0) == 0;
        }
        if (!S_ISDIR(info.st_mode)) return false;
        if (!flag) return ::unlinkat(parent.Get(), name.c_str(), AT_REMOVEDIR) == 0;
        return TreeRemoval::RemoveEntry(parent.Get(), name);
    } catch (...) {
        return false;
    }
}

bool DirectoryObject::EnumFiles(const wchar_t* folder, const wchar_t* pattern, uint32_t count,
                                HvBase::FileCallback* callback) {
    if (folder == nullptr || callback == nullptr) return false;
    try {
        const std::string narrowPattern = pattern != nullptr ? SystemPath(pattern) : std::string();
        FileEnumerator enumerator(narrowPattern, static_cast<int32_t>(count), callback);
        return enumerator.Run(std::wstring(folder));
    } catch (...) {
        return false;
    }
}

}  // namespace HvBaseLib
