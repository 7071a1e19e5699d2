#include "WholeWrite.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace VorFile {

bool WriteAll(int fd, const void* data, size_t size) {
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, next, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        next += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool AppendRecord(int fd, const void* data, size_t size) {
    const char* next = static_cast<const char*>(data);
    size_t left = size;
    // Where the record began and where its last piece ended; -1 before the first piece. With
    // O_APPEND the offset after a write is the end of what that write put down.
    off_t start = -1;
    off_t end = -1;
    int error = 0;
    while (left > 0) {
        const ssize_t n = ::write(fd, next, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        if (n == 0) {
            error = EIO;
            break;
        }
        // The whole record in one write: nothing of anyone else's can sit inside it, and there
        // is nothing to take back. Only a record written in pieces needs the offsets.
        if (start < 0 && static_cast<size_t>(n) == size) return true;
        const off_t offset = ::lseek(fd, 0, SEEK_CUR);
        if (offset < 0) {
            error = errno;
            break;
        }
        if (start < 0) {
            start = offset - n;
        } else if (offset - n != end) {
            // Someone else's bytes sit inside the record: it cannot be taken back without
            // taking theirs too.
            start = -1;
            error = EIO;
            break;
        }
        end = offset;
        next += n;
        left -= static_cast<size_t>(n);
    }
    if (left == 0) return true;
    struct stat info;
    if (start >= 0 && ::fstat(fd, &info) == 0 && info.st_size == end) (void)::ftruncate(fd, start);
    errno = error;
    return false;
}

}  // namespace VorFile
