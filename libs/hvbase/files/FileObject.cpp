#include "FileObject.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "FailureLog.h"
#include "FilePlacement.h"
#include "Md5Digest.h"
#include "SystemPath.h"
#include "UniqueFd.h"

namespace HvBaseLib {

namespace {

constexpr mode_t kPermissionBits = 07777;

// A file name cannot end in '/': such a path names a folder or nothing.
bool IsFilePath(const std::string& path) { return !path.empty() && path.back() != '/'; }

// Opens path to append to it, never waiting on a special file: O_NONBLOCK makes the open of a
// pipe without a reader (or of a device) answer at once, and anything but a regular file is
// refused afterwards, as a record can only be taken back from a regular file. created tells
// whether this open made the file.
bool OpenForAppend(const std::string& path, UniqueFd& fd, bool& created) {
    // The path is the final target of its links already: nothing is followed from here on.
    constexpr int kFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
    created = false;
    for (int attempt = 0; attempt < 4 && !fd.Valid(); ++attempt) {
        fd.Reset(::open(path.c_str(), kFlags));
        if (fd.Valid() || errno != ENOENT) break;
        fd.Reset(::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666));
        created = fd.Valid();
        if (!created && errno != EEXIST) break;  // EEXIST: made meanwhile, open it as it is
    }
    struct stat info;
    if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0) return false;
    if (!S_ISREG(info.st_mode)) {
        fd.Reset();
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    return true;
}

// The file that path leads to through its links, which need not exist yet.
bool FileBehind(const std::string& path, std::string& target) {
    if (!FilePlacement::FinalTarget(path, target)) return false;
    if (IsFilePath(target)) return true;
    errno = EISDIR;
    return false;
}

bool AppendContent(const std::string& file, const void* data, size_t size) {
    // Through a link, the file it leads to gets the record (and is made when missing).
    std::string path;
    if (!FileBehind(file, path)) return false;
    // O_APPEND moves to the end and writes in one step, for every writer on this host, so the
    // whole buffer in one write() call lands as one piece.
    UniqueFd fd;
    bool created = false;
    if (!OpenForAppend(path, fd, created)) return false;
    bool written = FilePlacement::AppendRecord(fd.Get(), data, size);
    int error = errno;
    struct stat info;
    if (!written && created && ::fstat(fd.Get(), &info) == 0 && info.st_size == 0) {
        // The file this call made goes again, unless another file took its name meanwhile.
        struct stat now;
        if (::lstat(path.c_str(), &now) == 0 && now.st_dev == info.st_dev && now.st_ino == info.st_ino) {
            ::unlink(path.c_str());
        }
    }
    if (::close(fd.Release()) != 0 && written) {
        written = false;
        error = errno;
    }
    errno = error;
    return written;
}

// Writes a new file under a temporary name in folder dirFd through fill (content and mode),
// then renames it to name; on any failure the temporary file goes again.
template <class Fill>
bool PlaceFile(int dirFd, const std::string& name, mode_t createMode, FilePlacement::Existing existing, Fill fill) {
    UniqueFd fd;
    std::string temporary;
    if (!FilePlacement::CreateTemporaryFile(dirFd, createMode, fd, temporary)) return false;
    bool done = fill(fd.Get());
    done = ::close(fd.Release()) == 0 && done;
    done = done && FilePlacement::Publish(dirFd, temporary, name, existing);
    if (!done) FilePlacement::DiscardQuietly(dirFd, temporary);
    return done;
}

// The file being replaced keeps its owner (where we may give files away: only the superuser
// may) and its permission bits. fchown first: it clears set-id bits that fchmod puts back.
bool TakeOverOwnerAndMode(int fd, const struct stat& old) {
    struct stat mine;
    if (::fstat(fd, &mine) == 0 && (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid)) {
        (void)::fchown(fd, old.st_uid, old.st_gid);
    }
    return ::fchmod(fd, old.st_mode & kPermissionBits) == 0;
}

// Opens the folder that holds target and finds what stands at target now.
bool LocateTarget(const std::string& target, UniqueFd& folder, std::string& name, bool& exists, struct stat& info) {
    std::string folderPath;
    if (!FilePlacement::SplitPath(target, folderPath, name)) return false;
    folder.Reset(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.Valid()) return false;
    exists = ::fstatat(folder.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    return exists || errno == ENOENT;
}

bool ReplaceContent(const std::string& path, const void* data, size_t size) {
    // Through a link, the file it leads to gets the new content; the link stays a link.
    std::string target;
    if (!FileBehind(path, target)) return false;
    UniqueFd folder;
    std::string name;
    bool exists = false;
    struct stat info;
    if (!LocateTarget(target, folder, name, exists, info)) return false;
    if (exists && !S_ISREG(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    // A new file gets 0666 less the umask, as any newly created file; a replacement starts
    // private and takes the old bits only when full, so that no one reads along who may not.
    return PlaceFile(folder.Get(), name, exists ? 0600 : 0666, FilePlacement::Existing::Replace, [&](int fd) {
        return FilePlacement::WriteAll(fd, data, size) && (!exists || TakeOverOwnerAndMode(fd, info)) &&
               // Readers rely on what is replaced: the content is on disk before the name points at it.
               ::fsync(fd) == 0;
    });
}

bool CopyContent(const std::string& source, const std::string& destination, bool overwrite) {
    UniqueFd in;
    struct stat sourceInfo;
    if (!FilePlacement::OpenRegularFile(source, in, sourceInfo)) return false;
    std::string target = destination;
    if (overwrite && !FilePlacement::FinalTarget(destination, target)) return false;
    if (!IsFilePath(target)) {
        errno = EISDIR;
        return false;
    }
    UniqueFd folder;
    std::string name;
    bool exists = false;
    struct stat info;
    if (!LocateTarget(target, folder, name, exists, info)) return false;
    // Refused early, before a large copy is made for nothing; the rename checks again.
    if (exists && (!overwrite || S_ISDIR(info.st_mode))) {
        errno = exists && S_ISDIR(info.st_mode) ? EISDIR : EEXIST;
        return false;
    }
    const auto existing = overwrite ? FilePlacement::Existing::Replace : FilePlacement::Existing::Keep;
    return PlaceFile(folder.Get(), name, 0600, existing, [&](int fd) {
        return FilePlacement::CopyContent(in.Get(), fd) && ::fchmod(fd, sourceInfo.st_mode & kPermissionBits) == 0;
    });
}

// value holds exactly length wide characters, each an octal digit.
bool ParseMode(const wchar_t* value, uint32_t length, mode_t& mode) {
    errno = EINVAL;
    if (value == nullptr || length < 1 || length > 4) return false;
    mode = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (value[i] < L'0' || value[i] > L'7') return false;
        mode = static_cast<mode_t>(mode * 8 + static_cast<mode_t>(value[i] - L'0'));
    }
    return true;
}

// A query that finds nothing has answered; only a question the system would not answer
// (no access, a bad path, no memory) is a failure worth a record.
void NoteQueryFailure(const char* operation, const std::string& path) {
    if (errno != ENOENT && errno != ENOTDIR) LogFailure(operation, path, errno);
}

}  // namespace

bool FileObject::PathIsFile(const wchar_t* path) {
    if (path == nullptr) return false;
    try {
        const std::string file = SystemPath(path);
        struct stat info;
        if (::stat(file.c_str(), &info) == 0) return S_ISREG(info.st_mode);
        NoteQueryFailure("PathIsFile", file);
        return false;
    } catch (...) {
        LogFailure("PathIsFile", std::string(), ENOMEM);
        return false;
    }
}

bool FileObject::IsFileExist(const wchar_t* path) {
    if (path == nullptr) return false;
    try {
        // lstat: a link that leads nowhere is still an entry that exists.
        const std::string file = SystemPath(path);
        struct stat info;
        if (::lstat(file.c_str(), &info) == 0) return true;
        NoteQueryFailure("IsFileExist", file);
        return false;
    } catch (...) {
        LogFailure("IsFileExist", std::string(), ENOMEM);
        return false;
    }
}

bool FileObject::WriteFile(const wchar_t* path, const void* data, uint32_t size, bool flag) {
    if (path == nullptr || (data == nullptr && size > 0)) return RefuseWith(EINVAL, "WriteFile", std::string());
    try {
        const std::string file = SystemPath(path);
        if (!IsFilePath(file)) return RefuseWith(EISDIR, "WriteFile", file);
        return LogUnlessDone(flag ? ReplaceContent(file, data, size) : AppendContent(file, data, size), "WriteFile", file);
    } catch (...) {
        return RefuseWith(ENOMEM, "WriteFile", std::string());
    }
}

bool FileObject::DeleteFile(const wchar_t* path) {
    if (path == nullptr) return RefuseWith(EINVAL, "DeleteFile", std::string());
    try {
        // unlink never removes a folder; a link goes as a link.
        const std::string file = SystemPath(path);
        return LogUnlessDone(::unlink(file.c_str()) == 0, "DeleteFile", file);
    } catch (...) {
        return RefuseWith(ENOMEM, "DeleteFile", std::string());
    }
}

int64_t FileObject::GetFileSize(const wchar_t* path, int64_t defaultSize) {
    if (path == nullptr) return defaultSize;
    try {
        const std::string file = SystemPath(path);
        struct stat info;
        if (::stat(file.c_str(), &info) != 0) {
            NoteQueryFailure("GetFileSize", file);
            return defaultSize;
        }
        if (!S_ISREG(info.st_mode)) return defaultSize;
        return static_cast<int64_t>(info.st_size);
    } catch (...) {
        LogFailure("GetFileSize", std::string(), ENOMEM);
        return defaultSize;
    }
}

bool FileObject::CopyFile(const wchar_t* source, const wchar_t* destination, bool flag) {
    if (source == nullptr || destination == nullptr) return RefuseWith(EINVAL, "CopyFile", std::string());
    try {
        const std::string from = SystemPath(source);
        const std::string to = SystemPath(destination);
        return LogUnlessDone(CopyContent(from, to, flag), "CopyFile", BothPaths(from, to));
    } catch (...) {
        return RefuseWith(ENOMEM, "CopyFile", std::string());
    }
}

bool FileObject::GetFileInfo(const wchar_t* path, const char* key, ExportBuffer::HvOutputData* out) {
    if (path == nullptr || key == nullptr || out == nullptr) return RefuseWith(EINVAL, "GetFileInfo", std::string());
    try {
        const std::string file = SystemPath(path);
        if (std::strcmp(key, "auth") == 0) {
            struct stat info;
            if (::stat(file.c_str(), &info) != 0) return LogUnlessDone(false, "GetFileInfo auth", file);
            char digits[8];
            const int n = std::snprintf(digits, sizeof(digits), "%04o", static_cast<unsigned>(info.st_mode & kPermissionBits));
            if (n != 4) return RefuseWith(EINVAL, "GetFileInfo auth", file);
            out->SetData(digits, n);
            return true;
        }
        if (std::strcmp(key, "MD5") == 0) {
            UniqueFd fd;
            struct stat info;
            std::string hex;
            if (!FilePlacement::OpenRegularFile(file, fd, info) || !Md5Digest(fd.Get(), hex)) return LogUnlessDone(false, "GetFileInfo MD5", file);
            out->SetData(hex.data(), static_cast<int32_t>(hex.size()));
            return true;
        }
        return RefuseWith(EINVAL, "GetFileInfo (unknown key)", file);
    } catch (...) {
        return RefuseWith(ENOMEM, "GetFileInfo", std::string());
    }
}

bool FileObject::SetFileInfo(const wchar_t* path, const char* key, const wchar_t* value, uint32_t length) {
    if (path == nullptr || key == nullptr || std::strcmp(key, "auth") != 0) {
        return RefuseWith(EINVAL, "SetFileInfo", std::string());
    }
    try {
        const std::string file = SystemPath(path);
        mode_t mode = 0;
        if (!ParseMode(value, length, mode)) return LogUnlessDone(false, "SetFileInfo auth (not 1 to 4 octal digits)", file);
        return LogUnlessDone(::chmod(file.c_str(), mode) == 0, "SetFileInfo auth", file);
    } catch (...) {
        return RefuseWith(ENOMEM, "SetFileInfo", std::string());
    }
}

}  // namespace HvBaseLib
