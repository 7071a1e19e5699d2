#include "LogSink.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "HostPath.h"
#include "KeptForProcess.h"

namespace HvBaseLib {

namespace {

bool WriteAll(int fd, const std::string& text) {
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

int OpenForAppend(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

}  // namespace

LogSink& LogSink::Instance() { return KeptForProcess<LogSink>(); }

bool LogSink::Append(const std::string& path, const std::string& text) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (path == kStandardError) return WriteAll(STDERR_FILENO, text);
    // The file is opened for every line: nothing sits in a buffer of ours when the process
    // ends without running destructors, and a log file that was removed or rotated meanwhile
    // is simply made anew. O_APPEND keeps lines whole against other processes appending too.
    int fd = OpenForAppend(path);
    if (fd < 0 && errno == ENOENT) {
        std::string folder = HostPath::ParentOf(path);
        if (!folder.empty() && HostPath::MakeDirectories(folder)) fd = OpenForAppend(path);
    }
    if (fd < 0) return false;
    bool written = WriteAll(fd, text);
    ::close(fd);
    return written;
}

}  // namespace HvBaseLib
