#include "LogSink.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FilePlacement.h"
#include "HostPath.h"
#include "KeptForProcess.h"
#include "UniqueFd.h"

namespace HvBaseLib {

namespace {

bool WriteAll(int fd, const std::string& text) { return FilePlacement::WriteAll(fd, text.data(), text.size()); }

// O_NONBLOCK: the open of a pipe without a reader or of a device answers at once instead of
// holding up every call that logs.
int OpenForAppend(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
}

}  // namespace

LogSink& LogSink::Instance() { return KeptForProcess<LogSink>(); }

bool LogSink::Append(const std::string& path, const std::string& text) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (path == kStandardError) return WriteAll(STDERR_FILENO, text);
    // The file is opened for every line: nothing sits in a buffer of ours when the process
    // ends without running destructors, and a log file that was removed or rotated meanwhile
    // is simply made anew. O_APPEND keeps lines whole against other processes appending too.
    UniqueFd fd(OpenForAppend(path));
    if (!fd.Valid() && errno == ENOENT) {
        std::string folder = HostPath::ParentOf(path);
        if (!folder.empty() && HostPath::MakeDirectories(folder)) fd.Reset(OpenForAppend(path));
    }
    struct stat info;
    if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0) return false;
    if (S_ISREG(info.st_mode)) return FilePlacement::AppendRecord(fd.Get(), text.data(), text.size());
    // A terminal is a log one watches; it gets its lines the way standard error does. Pipes,
    // sockets and other devices are refused: their reader decides when a write goes on.
    if (!::isatty(fd.Get())) return false;
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags >= 0) (void)::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
    return WriteAll(fd.Get(), text);
}

}  // namespace HvBaseLib
