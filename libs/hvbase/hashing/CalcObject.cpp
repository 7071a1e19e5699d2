#include "CalcObject.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <cwchar>
#include <memory>
#include <thread>
#include <vector>

#include "FailureLog.h"
#include "FilePlacement.h"
#include "Utf8Text.h"

namespace HvBaseLib {

namespace {

constexpr size_t kChunk = 1 << 18;
// From this many bytes to read on, SHA-1 runs in a helper thread over the chunks that the
// caller's thread reads and digests with MD5: one read, and about the time of the slower digest
// alone instead of the two added up. Smaller files are not worth a thread.
constexpr int64_t kTwoThreadBytes = 4 << 20;

struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

struct Range {
    int64_t offset, count;
};

// SHA-1 of the chunks the reader posts, in a thread of its own. Two buffers take turns: the
// reader fills one while the helper digests the other.
class Sha1Helper {
public:
    explicit Sha1Helper(EVP_MD_CTX* context) : m_context(context) {}
    ~Sha1Helper() { Finish(); }

    // False when no thread could be had: the caller digests alone.
    bool Start() {
        try {
            m_thread = std::thread([this] { Run(); });
            return true;
        } catch (...) {
            return false;
        }
    }
    // Waits until the buffer of chunk number chunk is free again (chunk - 2 digested).
    void WaitForBuffer(size_t chunk) {
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait(guard, [&] { return m_done + 1 >= chunk; });
    }
    void Post(size_t bytes) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_sizes[m_posted % 2] = bytes;
        ++m_posted;
        m_changed.notify_all();
    }
    // Waits for every chunk posted; false when one of them could not be digested.
    bool Finish() {
        if (!m_thread.joinable()) return m_ok;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_finished = true;
        }
        m_changed.notify_all();
        m_thread.join();
        return m_ok;
    }
    // Sized by the reader before the helper starts: the second only when it takes turns.
    std::vector<unsigned char> buffers[2];

private:
    void Run() {
        std::unique_lock<std::mutex> guard(m_lock);
        for (;;) {
            m_changed.wait(guard, [&] { return m_done < m_posted || m_finished; });
            if (m_done == m_posted) return;
            const size_t chunk = m_done;
            guard.unlock();
            const bool ok = EVP_DigestUpdate(m_context, buffers[chunk % 2].data(), m_sizes[chunk % 2]) == 1;
            guard.lock();
            if (!ok) m_ok = false;
            ++m_done;
            m_changed.notify_all();
        }
    }

    EVP_MD_CTX* m_context;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_changed;
    size_t m_posted = 0, m_done = 0;
    size_t m_sizes[2] = {};
    bool m_finished = false;
    bool m_ok = true;
};

// Feeds the ranges of fd into both digests, each byte read once; false on a read error or a
// file that ended early (it changed while we read it), with errno set.
bool FeedBoth(int fd, const Range* ranges, int rangeCount, EVP_MD_CTX* md5, EVP_MD_CTX* sha1) {
    int64_t total = 0;
    for (int i = 0; i < rangeCount; ++i) total += ranges[i].count;
    Sha1Helper helper(sha1);
    const bool big = total >= kTwoThreadBytes;
    const size_t room = static_cast<size_t>(total < static_cast<int64_t>(kChunk) ? total : static_cast<int64_t>(kChunk));
    helper.buffers[0].resize(room);
    if (big) helper.buffers[1].resize(room);
    const bool twoThreads = big && helper.Start();
    size_t chunk = 0;
    int failure = 0;
    for (int i = 0; i < rangeCount && failure == 0; ++i) {
        int64_t offset = ranges[i].offset, count = ranges[i].count;
        while (count > 0) {
            if (twoThreads) helper.WaitForBuffer(chunk);
            std::vector<unsigned char>& buffer = helper.buffers[twoThreads ? chunk % 2 : 0];
            size_t want = static_cast<size_t>(count < static_cast<int64_t>(kChunk) ? count : static_cast<int64_t>(kChunk));
            ssize_t got = pread(fd, buffer.data(), want, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                failure = got < 0 ? errno : EIO;  // EIO: the file got shorter while it was read
                break;
            }
            if (twoThreads) {
                helper.Post(static_cast<size_t>(got));
            } else if (EVP_DigestUpdate(sha1, buffer.data(), static_cast<size_t>(got)) != 1) {
                failure = EINVAL;
                break;
            }
            if (EVP_DigestUpdate(md5, buffer.data(), static_cast<size_t>(got)) != 1) {
                failure = EINVAL;
                break;
            }
            offset += got;
            count -= got;
            ++chunk;
        }
    }
    if (!helper.Finish() && failure == 0) failure = EINVAL;
    errno = failure;
    return failure == 0;
}

// The digest bytes as words, four bytes a word, the first byte most significant.
void ToWords(const unsigned char* digest, unsigned bytes, uint32_t* words) {
    for (unsigned i = 0; i + 4 <= bytes; i += 4) {
        words[i / 4] = (uint32_t{digest[i]} << 24) | (uint32_t{digest[i + 1]} << 16) |
                       (uint32_t{digest[i + 2]} << 8) | uint32_t{digest[i + 3]};
    }
}

// The same file, unchanged as far as its metadata can tell: device, inode, type, size, and the
// times of its last change of content and of metadata to the nanosecond. This assumes that a
// write moves those times; one that lands within the file system's clock tick of the first read
// may go unseen, and the kept digest is then of the file as that read saw it.
bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT) &&
           a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

bool CalcObject::DigestFile(const std::string& path, int64_t first, int64_t second, unsigned char md5[16],
                            unsigned char sha1[20], struct stat* info) {
    errno = EINVAL;
    if (first < 0 || second < 0) return false;
    // Opened once and without waiting, following a link: a FIFO would block the open itself,
    // and only a regular file has a digest (a FIFO or a device never ends). What is read is
    // what the descriptor names, whatever the path names meanwhile.
    UniqueFd file;
    if (!FilePlacement::OpenRegularFile(path, file, *info)) return false;
    const int64_t length = info->st_size;

    Context md5Context(EVP_MD_CTX_new()), sha1Context(EVP_MD_CTX_new());
    errno = ENOMEM;
    if (!md5Context || !sha1Context || EVP_DigestInit_ex(md5Context.get(), EVP_md5(), nullptr) != 1 ||
        EVP_DigestInit_ex(sha1Context.get(), EVP_sha1(), nullptr) != 1) {
        return false;
    }
    const bool whole = (first == 0 && second == 0) || length <= first || length - first <= second;
    const Range wholeRange[] = {{0, length}};
    const Range parts[] = {{0, first}, {length - second, second}};
    if (!FeedBoth(file.Get(), whole ? wholeRange : parts, whole ? 1 : 2, md5Context.get(), sha1Context.get())) return false;
    unsigned md5Size = 0, sha1Size = 0;
    errno = EINVAL;
    return EVP_DigestFinal_ex(md5Context.get(), md5, &md5Size) == 1 && md5Size == 16 &&
           EVP_DigestFinal_ex(sha1Context.get(), sha1, &sha1Size) == 1 && sha1Size == 20;
}

bool CalcObject::Words(Digest digest, const wchar_t* path, uint32_t* words, int64_t first, int64_t second) {
    const bool sha1 = digest == Digest::Sha1;
    if (path == nullptr || words == nullptr) return false;
    const char* algorithm = sha1 ? "SHA1" : "MD5";
    const int count = sha1 ? HvBase::kSha1Words : HvBase::kMd5Words;
    try {
        std::string system = VorText::WideToUtf8(path, std::wcslen(path));
        Kept kept;
        {
            // Whatever the next call asks, a kept digest serves it at most once.
            std::lock_guard<std::mutex> guard(m_lock);
            kept = std::move(m_kept);
            m_kept.valid = false;
        }
        struct stat now {};
        if (kept.valid && kept.sha1 == sha1 && kept.first == first && kept.second == second && kept.path == system &&
            stat(system.c_str(), &now) == 0 && SameFile(now, kept.info)) {
            std::memcpy(words, kept.words, sizeof(uint32_t) * static_cast<size_t>(count));
            return true;
        }
        unsigned char md5Digest[16], sha1Digest[20];
        struct stat info {};
        if (!DigestFile(system, first, second, md5Digest, sha1Digest, &info)) {
            LogFailure(algorithm, system, errno);
            return false;
        }
        ToWords(sha1 ? sha1Digest : md5Digest, static_cast<unsigned>(count) * 4, words);
        kept.valid = true;
        kept.sha1 = !sha1;
        kept.path = std::move(system);
        kept.first = first;
        kept.second = second;
        kept.info = info;
        ToWords(sha1 ? md5Digest : sha1Digest, sha1 ? 16 : 20, kept.words);
        std::lock_guard<std::mutex> guard(m_lock);
        m_kept = std::move(kept);
        return true;
    } catch (...) {
        LogFailure(algorithm, std::string(), ENOMEM);
        return false;
    }
}

bool CalcObject::FileMd5(const wchar_t* path, uint32_t* words, int64_t first, int64_t second) {
    return Words(Digest::Md5, path, words, first, second);
}

bool CalcObject::FileSha1(const wchar_t* path, uint32_t* words, int64_t first, int64_t second) {
    return Words(Digest::Sha1, path, words, first, second);
}

}  // namespace HvBaseLib
