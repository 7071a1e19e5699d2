#include "LogFile.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "Utf8Text.h"
#include "WholeWrite.h"

namespace VorLog {

namespace {

// The folder of /proc/self/exe with its trailing '/'; empty when the link cannot be read.
std::string HostFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return std::string();
    std::string exe(buffer, static_cast<size_t>(n));
    return exe.substr(0, exe.rfind('/') + 1);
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

// "2024-05-17 09:41:07.123", local time.
void AppendTimeStamp(std::string& out) {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    if (millis < 0) millis += 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(millis));
    out += text;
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

bool AppendRecord(const std::string& path, const std::string& record) {
    // One lock for every destination of this copy of the writer: records are short and rare
    // enough that a lock per file would buy nothing. The lock is never destroyed, so that a
    // record written from another library's exit-time destructor still finds it.
    alignas(std::mutex) static unsigned char storage[sizeof(std::mutex)];
    static std::mutex* lock = new (storage) std::mutex();
    std::lock_guard<std::mutex> guard(*lock);
    if (path == kStandardError) return VorFile::WriteAll(STDERR_FILENO, record.data(), record.size());
    // The file is opened for every record: nothing sits in a buffer of ours when the process
    // ends without running destructors, and a log file that was removed or rotated meanwhile
    // is simply made anew. O_APPEND keeps records whole against other processes appending too.
    int fd = OpenForAppend(path);
    if (fd < 0 && errno == ENOENT && MakeParentFolders(path)) fd = OpenForAppend(path);
    if (fd < 0) return false;
    struct stat info;
    bool done = false;
    if (::fstat(fd, &info) != 0) {
        done = false;
    } else if (S_ISREG(info.st_mode)) {
        done = VorFile::AppendRecord(fd, record.data(), record.size());
    } else if (::isatty(fd)) {
        // A terminal is a log one watches; it gets its records the way standard error does.
        // Pipes, sockets and other devices are refused: their reader decides when a write
        // goes on.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        done = VorFile::WriteAll(fd, record.data(), record.size());
    }
    ::close(fd);
    return done;
}

}  // namespace VorLog
