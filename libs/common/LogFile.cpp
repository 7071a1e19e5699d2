#include "LogFile.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Utf8Text.h"
#include "WholeWrite.h"

namespace VorLog {

namespace {

// The folder of /proc/self/exe with its trailing '/', however long; empty when the link cannot
// be read.
std::string HostFolder() {
    // readlink neither terminates nor says whether it cut: grow until the answer fits.
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return std::string();
        if (static_cast<size_t>(n) < buffer.size()) {
            std::string exe(buffer.data(), static_cast<size_t>(n));
            size_t slash = exe.rfind('/');
            return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
        }
        if (buffer.size() >= (1u << 20)) return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

// Makes every missing folder above the file at path ("mkdir -p" of its parent). Existing
// ancestors are never touched: a walk from the top would meet EACCES or EROFS on them.
bool MakeParentFolders(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return false;
    const std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0777) == 0) return true;
    if (errno == ENOENT && MakeParentFolders(folder)) return ::mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST;
    return errno == EEXIST;
}

// O_NONBLOCK: the open of a pipe without a reader or of a device answers at once instead of
// holding up every call that logs.
int OpenForAppend(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
}

// "2024-05-17 09:41:07.123", local time. The digits are put down by hand: the stamp is made
// for every record, and strftime with snprintf was the dearest part of making its text.
void AppendTimeStamp(std::string& out) {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    if (millis < 0) millis += 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    char* at = text;
    auto digits = [&at](long value, int count) {
        for (int k = count - 1; k >= 0; --k, value /= 10) at[k] = static_cast<char>('0' + value % 10);
        at += count;
    };
    const long year = local.tm_year + 1900L;
    digits(year < 0 || year > 9999 ? 0 : year, 4);
    *at++ = '-';
    digits(local.tm_mon + 1, 2);
    *at++ = '-';
    digits(local.tm_mday, 2);
    *at++ = ' ';
    digits(local.tm_hour, 2);
    *at++ = ':';
    digits(local.tm_min, 2);
    *at++ = ':';
    digits(local.tm_sec, 2);
    *at++ = '.';
    digits(static_cast<long>(millis), 3);
    out.append(text, static_cast<size_t>(at - text));
}

constexpr char kHex[] = "0123456789abcdef";

// True for the code points that end a line for some reader or steer a terminal.
bool NeedsEscape(char32_t cp) {
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
}

}  // namespace

int ThresholdFromEnvironment() {
    const char* text = std::getenv(kLevelVariable);
    if (text == nullptr || *text == '\0') return kDefaultThreshold;
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (*end != '\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX) return kDefaultThreshold;
    return static_cast<int>(value);
}

std::string PathFromEnvironment() {
    const char* path = std::getenv(kFileVariable);
    if (path != nullptr && *path != '\0') return path;
    return HostFolder() + kDefaultFile;
}

uint64_t SizeLimitFromEnvironment() {
    const char* text = std::getenv(kSizeVariable);
    if (text == nullptr || *text < '0' || *text > '9') return kDefaultSizeLimit;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (*end != '\0' || errno == ERANGE) return kDefaultSizeLimit;
    return value;
}

void AppendOneLine(std::string& out, const char* data, size_t size) {
    if (data == nullptr) return;
    while (size > 0 && (data[size - 1] == '\n' || data[size - 1] == '\r')) --size;
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    // A backslash waits until what follows it is known: doubled only where an escape (or a
    // letter that would read as one) comes next.
    bool backslash = false;
    auto put = [&out, &backslash](char first) {
        if (backslash && (first == '\\' || first == 'x' || first == 'u')) out += '\\';
        backslash = false;
    };
    size_t i = 0;
    while (i < size) {
        // A run of printable ASCII other than the backslash, the bulk of every text, goes
        // across in one piece.
        size_t run = i;
        while (run < size && p[run] >= 0x20 && p[run] < 0x7F && p[run] != '\\') ++run;
        if (run > i) {
            put(data[i]);
            out.append(data + i, run - i);
            i = run;
            continue;
        }
        char32_t cp = 0;
        const size_t len = VorText::ValidSequence(p + i, size - i, cp);
        if (len == 0 || (cp < 0x80 && NeedsEscape(cp) && cp != '\n' && cp != '\r')) {
            put('\\');
            out += "\\x";
            out += kHex[p[i] >> 4];
            out += kHex[p[i] & 0xF];
            i += 1;
            continue;
        }
        if (cp == '\n' || cp == '\r') {
            put(' ');
            out += ' ';
        } else if (NeedsEscape(cp)) {
            put('\\');
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
        } else {
            put(data[i]);
            out.append(data + i, len);
            backslash = cp == '\\';
        }
        i += len;
    }
}

std::string FormatRecord(int level, const char* tag, const std::string& text) {
    std::string record;
    record.reserve(40 + text.size());
    AppendTimeStamp(record);
    record += " [";
    record += std::to_string(level);
    record += "] ";
    if (tag != nullptr) AppendOneLine(record, tag, std::char_traits<char>::length(tag));
    record += ": ";
    AppendOneLine(record, text.data(), text.size());
    record += '\n';
    return record;
}

namespace {

// The log file this copy of the writer holds open between records. Each run-time library
// links its own copy, and other processes may write the same file: nothing here is shared
// with them but the file itself, and O_APPEND keeps every record whole against all of them.
//
// Moving the file at its limit: the writer that finds the file too big takes an exclusive
// flock on it without waiting, checks under that lock that the path still names this very
// file (lstat: device and inode), and only then renames it to "<path>.1". So a file is moved
// at most once, by one writer, and never a file someone else has just begun. A writer that
// finds the lock taken leaves the move to the one holding it and writes on. What this
// assumes: writers take no lock for an ordinary record, so a record whose writer checked the
// path just before a move lands in the file just moved, "<path>.1", which is kept. Should two
// whole moves happen between one writer's check and its write (twice the limit written by
// others within two system calls), that record lands in the file the second move replaced,
// and goes with it, like everything else that file held. A program that keeps its own flock on
// the log forever keeps it from being moved; the log then grows as it did before any bound.
struct HeldLog {
    std::mutex lock;
    std::string path;  // the path the open file was found under
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    bool regular = false;
    bool movable = true;  // false once a move of this file failed, so that it is not retried per record
    bool toldUnwritable = false;

    void Close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// Never destroyed (a record may come from another library's exit-time destructor, after this
// library's own have run); the file is closed and the name freed when the library is unloaded.
HeldLog& Held() {
    alignas(HeldLog) static unsigned char storage[sizeof(HeldLog)];
    static HeldLog* log = new (storage) HeldLog();
    return *log;
}

struct CloseAtUnload {
    ~CloseAtUnload() {
        HeldLog& log = Held();
        std::lock_guard<std::mutex> guard(log.lock);
        log.Close();
        std::string().swap(log.path);
    }
} closeAtUnload;

// Once for the process: a user who may not write the log learns where it was looked for and
// why, since the log itself cannot tell.
void TellUnwritable(HeldLog& log, const std::string& path, int error) {
    if (log.toldUnwritable) return;
    log.toldUnwritable = true;
    char buffer[256];
    std::string line = "HvBase: cannot write the log '";
    AppendOneLine(line, path.data(), path.size());
    line += "': ";
    line += strerror_r(error, buffer, sizeof buffer);
    line += " (HVBASE_LOG_FILE names another file)\n";
    (void)VorFile::WriteAll(STDERR_FILENO, line.data(), line.size());
}

// Opens the log at path into log, info its state; false (log closed) when it cannot be had or
// is a destination that is refused.
bool OpenHeld(HeldLog& log, const std::string& path, bool sayWhy, struct stat& info) {
    log.Close();
    int fd = OpenForAppend(path);
    if (fd < 0 && errno == ENOENT && MakeParentFolders(path)) fd = OpenForAppend(path);
    if (fd < 0) {
        if (sayWhy) TellUnwritable(log, path, errno);
        return false;
    }
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return false;
    }
    if (S_ISREG(info.st_mode)) {
        log.regular = true;
    } else if (::isatty(fd)) {
        // A terminal is a log one watches; it gets its records the way standard error does.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        log.regular = false;
    } else {
        // Pipes, sockets and other devices are refused: their reader decides when a write
        // goes on. Nothing is kept, so each record looks again.
        ::close(fd);
        return false;
    }
    log.fd = fd;
    log.path = path;
    log.device = info.st_dev;
    log.inode = info.st_ino;
    log.movable = true;
    return true;
}

// Moves the held file to "<path>.1" if it is still the one at path (see HeldLog). True when
// the held file is no longer the one to write to: moved by this writer or found moved.
bool MoveAside(HeldLog& log, const std::string& path) {
    if (::flock(log.fd, LOCK_EX | LOCK_NB) != 0) return false;
    bool gone = true;
    struct stat at;
    if (::lstat(path.c_str(), &at) == 0 && at.st_dev == log.device && at.st_ino == log.inode) {
        // A log that is itself a link is the user's own arrangement and is left where it is.
        gone = S_ISREG(at.st_mode) && ::rename(path.c_str(), (path + ".1").c_str()) == 0;
        if (!gone) log.movable = false;
    }
    (void)::flock(log.fd, LOCK_UN);
    return gone;
}

}  // namespace

bool AppendRecord(const std::string& path, const std::string& record, uint64_t limit, Unwritable unwritable) {
    const bool sayWhy = unwritable == Unwritable::SayWhy;
    HeldLog& log = Held();
    // One lock for every destination of this copy of the writer: records are short, and a
    // lock per file would buy nothing.
    std::lock_guard<std::mutex> guard(log.lock);
    if (path == kStandardError) return VorFile::WriteAll(STDERR_FILENO, record.data(), record.size());
    // One stat of the path per record tells whether the open file is still the log: one that
    // was moved, removed or replaced is let go and the path opened anew.
    struct stat info;
    const bool held = log.fd >= 0 && log.path == path && ::stat(path.c_str(), &info) == 0 &&
                      info.st_dev == log.device && info.st_ino == log.inode;
    if (!held && !OpenHeld(log, path, sayWhy, info)) return false;
    if (!log.regular) return VorFile::WriteAll(log.fd, record.data(), record.size());
    const uint64_t size = info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
    if (limit > 0 && size > 0 && log.movable && size + record.size() > limit && MoveAside(log, path) &&
        !OpenHeld(log, path, sayWhy, info)) {
        return false;
    }
    return VorFile::AppendRecord(log.fd, record.data(), record.size());
}

}  // namespace VorLog
