// Opening a file that must be a regular one, as the run-time libraries do for what they read:
// never waiting on a pipe or a device, and judging the descriptor opened, not a path that may
// have been swapped since it was looked at.
#pragma once

#include <fcntl.h>

#include <string>

namespace VorFile {

// Opens name (relative to folder, links followed) for reading without blocking and answers
// the descriptor when it is a regular file; otherwise -1 and the cause in *cause (the system
// error text, or what kind of file it is). errno is then the system error, or 0 when the file
// opened is no regular file. The caller closes the descriptor.
int OpenRegular(const char* name, std::string* cause, int folder = AT_FDCWD);

// "not a regular file (a FIFO)" and the like, for a file of mode.
std::string NotRegular(unsigned mode);

// Closes a descriptor when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd();
    Fd(Fd&& other) noexcept : m_fd(other.Take()) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    int Take() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

}  // namespace VorFile
