#include "RegularFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace VorFile {

std::string NotRegular(unsigned mode) {
    const char* kind = S_ISDIR(mode)    ? "a folder"
                       : S_ISFIFO(mode) ? "a FIFO"
                       : S_ISSOCK(mode) ? "a socket"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                                        : "of an unknown kind";
    return std::string("not a regular file (") + kind + ")";
}

int OpenRegular(const char* name, std::string* cause, int folder) {
    // O_NONBLOCK: the open of a FIFO without a writer answers at once instead of waiting;
    // O_NOCTTY: a terminal swapped in never becomes ours.
    int fd = ::openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (cause != nullptr) *cause = std::strerror(errno);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        if (cause != nullptr) *cause = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        if (cause != nullptr) *cause = NotRegular(info.st_mode);
        ::close(fd);
        errno = 0;
        return -1;
    }
    return fd;
}

Fd::~Fd() {
    if (m_fd >= 0) ::close(m_fd);
}

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = other.Take();
    }
    return *this;
}

}  // namespace VorFile
