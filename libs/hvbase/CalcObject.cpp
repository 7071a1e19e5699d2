/*
 * Computes MD5 or SHA-1 of a regular file and hands the digest out as 32-bit words. FileMd5 and
 * FileSha1 both go through WordsOf, which converts the path, has DigestFile fill a byte buffer and
 * packs that with ToWords. DigestFile checks its arguments and the file before it reads, then Feed
 * streams one or two ranges into a single digest context. Failures travel up as false with the
 * reason in errno, which WordsOf logs.
 */
#include "CalcObject.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cerrno>
#include <cwchar>
#include <memory>
#include <vector>

#include "FailureLog.h"
#include "Utf8Text.h"

namespace HvBaseLib {

namespace {

constexpr size_t kChunk = 1 << 16;

struct FileCloser {
    int fd;
    ~FileCloser() {
        if (fd >= 0) close(fd);
    }
};

struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Feeds count bytes of fd from offset into the digest; false on a read error or a file that
// ended early (it changed while we read it).
bool Feed(EVP_MD_CTX* context, int fd, int64_t offset, int64_t count, std::vector<unsigned char>& buffer) {
    while (count > 0) {
        size_t want = static_cast<size_t>(count < static_cast<int64_t>(buffer.size()) ? count : buffer.size());
        // pread takes the offset itself and may return less than asked for; the loop goes on from
        // the bytes really read.
        ssize_t got = pread(fd, buffer.data(), want, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) {
            errno = EIO;  // the file got shorter while it was read
            return false;
        }
        if (EVP_DigestUpdate(context, buffer.data(), static_cast<size_t>(got)) != 1) return false;
        offset += got;
        count -= got;
    }
    return true;
}

// The digest bytes as words, four bytes a word, the first byte most significant.
void ToWords(const unsigned char* digest, unsigned bytes, uint32_t* words) {
    // Bytes 01 02 03 04 become the word 0x01020304 on any machine. words must have room for bytes
    // / 4 entries.
    for (unsigned i = 0; i + 4 <= bytes; i += 4) {
        words[i / 4] = (uint32_t{digest[i]} << 24) | (uint32_t{digest[i + 1]} << 16) |
                       (uint32_t{digest[i + 2]} << 8) | uint32_t{digest[i + 3]};
    }
}

bool WordsOf(const char* algorithm, const wchar_t* path, uint32_t* words, int wordCount, int64_t first,
             int64_t second) {
    if (path == nullptr || words == nullptr) return false;
    try {
        unsigned char digest[EVP_MAX_MD_SIZE];
        // This must equal the algorithm's digest size exactly, 16 for MD5 and 20 for SHA-1, or
        // DigestFile refuses.
        const unsigned bytes = static_cast<unsigned>(wordCount) * 4;
        std::string system = VorText::WideToUtf8(path, std::wcslen(path));
        if (!CalcObject::DigestFile(algorithm, system, first, second, digest, bytes)) {
            LogFailure(algorithm, system, errno);
            return false;
        }
        // Reached only after success, so a failed call leaves the caller's words as they were.
        ToWords(digest, bytes, words);
        return true;
    } catch (...) {
        LogFailure(algorithm, std::string(), ENOMEM);
        return false;
    }
}

}  // namespace

bool CalcObject::DigestFile(const char* algorithm, const std::string& path, int64_t first, int64_t second,
                            unsigned char* digest, unsigned size) {
    // Set beforehand so that a refusal which no system call explains, such as a negative count or
    // an unknown algorithm, still has a reason to log.
    errno = EINVAL;
    if (first < 0 || second < 0) return false;
    const EVP_MD* md = EVP_get_digestbyname(algorithm);
    if (md == nullptr || static_cast<unsigned>(EVP_MD_get_size(md)) != size) return false;
    // Opened without waiting: a FIFO would block the open itself, and only a regular file has a
    // digest (a FIFO or a device never ends).
    FileCloser file{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) return false;
    struct stat info {};
    if (fstat(file.fd, &info) != 0) return false;
    if (!S_ISREG(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    // The length is fixed here: bytes appended later are not read, and a file that shrinks makes
    // Feed fail.
    const int64_t length = info.st_size;

    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), md, nullptr) != 1) return false;
    std::vector<unsigned char> buffer(kChunk);
    // Ranges that meet or overlap count as the whole file, so no byte is digested twice. For 100
    // bytes, counts 60 and 50 read everything (40 <= 50), while 30 and 20 read bytes 0 to 29 and
    // 80 to 99 as one stream. Subtracting, after length <= first is ruled out, avoids the overflow
    // that first + second could have.
    const bool whole = (first == 0 && second == 0) || length <= first || length - first <= second;
    if (whole) {
        if (!Feed(context.get(), file.fd, 0, length, buffer)) return false;
    } else {
        if (!Feed(context.get(), file.fd, 0, first, buffer)) return false;
        if (!Feed(context.get(), file.fd, length - second, second, buffer)) return false;
    }
    unsigned written = 0;
    return EVP_DigestFinal_ex(context.get(), digest, &written) == 1 && written == size;
}

bool CalcObject::FileMd5(const wchar_t* path, uint32_t* words, int64_t first, int64_t second) {
    return WordsOf("MD5", path, words, HvBase::kMd5Words, first, second);
}

bool CalcObject::FileSha1(const wchar_t* path, uint32_t* words, int64_t first, int64_t second) {
    return WordsOf("SHA1", path, words, HvBase::kSha1Words, first, second);
}

}  // namespace HvBaseLib
