/*
 * Reads process facts from /proc and turns their text into values. ProcDir holds one process's
 * folder open and fetches its files and links; the parsers work only on text handed to them, so
 * what Read delivers can go straight into ParseStat, SplitCommandLine or ParseEffectiveUid. A
 * process can end between two steps, so failed reads and parses are ordinary results, told by
 * false, 0 or a fallback. UserNames turns uids into names and remembers them.
 */
#include "ProcFs.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace HvBaseLib {

namespace {

// Reads fd to its end (the files of /proc tell no size) and closes it.
bool ReadAll(int fd, std::string* content) {
    // Callers pass the result of open unchecked; a failed one ends here, with nothing to close.
    if (fd < 0) return false;
    char buffer[4096];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            content->append(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ok = false;  // ESRCH: the process ended meanwhile
            break;
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace

// The open descriptor stays tied to this very process: if it ends and its pid is given to another,
// later reads through m_fd fail instead of describing the newcomer. A failed open shows only as
// Read and ReadLink answering false.
ProcDir::ProcDir(int pid) : m_pid(pid) {
    const std::string path = "/proc/" + std::to_string(pid);
    m_fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

ProcDir::~ProcDir() {
    if (m_fd >= 0) ::close(m_fd);
}

// On false, content may still hold the part read before the error.
bool ProcDir::Read(const char* name, std::string* content) const {
    content->clear();
    if (m_fd < 0) return false;
    return ReadAll(::openat(m_fd, name, O_RDONLY | O_CLOEXEC), content);
}

bool ProcDir::ReadLink(const char* name, std::string* target) const {
    target->clear();
    if (m_fd < 0) return false;
    // readlink neither terminates nor says whether it cut: grow until the answer fits.
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t n = ::readlinkat(m_fd, name, buffer.data(), buffer.size());
        if (n < 0) return false;
        if (static_cast<size_t>(n) < buffer.size()) {
            target->assign(buffer.data(), static_cast<size_t>(n));
            return true;
        }
        // Doubling from 256 bytes stops at 1 MiB; target is then left empty.
        if (buffer.size() >= (1u << 20)) return false;
        buffer.resize(buffer.size() * 2);
    }
}

namespace ProcFs {

namespace {

// The whole text must be one number: "12x" is refused. errno is cleared first because strtoll sets
// it on overflow but never resets it.
bool ParseNumber(const std::string& text, int64_t* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0') return false;
    *value = parsed;
    return true;
}

}  // namespace

bool ListPids(std::vector<int>* pids) {
    pids->clear();
    DIR* dir = ::opendir("/proc");
    if (dir == nullptr) return false;
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (*name == '\0' || std::strspn(name, "0123456789") != std::strlen(name)) continue;
        pids->push_back(std::atoi(name));
    }
    ::closedir(dir);
    // readdir promises no order, so the pids are sorted ascending.
    std::sort(pids->begin(), pids->end());
    return true;
}

// From "12 (a) b) S 1 ..." comm becomes "a) b", fields[0] "S" and fields[1] "1". On false, comm
// may already be set while the other members are untouched.
bool ParseStat(const std::string& text, ProcStat* stat) {
    // The name may hold blanks and parentheses of its own: it ends at the last ')'.
    size_t open = text.find('(');
    size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    stat->comm = text.substr(open + 1, close - open - 1);
    std::vector<std::string> fields;
    size_t at = close + 1;
    while (at < text.size()) {
        size_t begin = text.find_first_not_of(" \n", at);
        if (begin == std::string::npos) break;
        size_t end = text.find_first_of(" \n", begin);
        if (end == std::string::npos) end = text.size();
        fields.push_back(text.substr(begin, end - begin));
        at = end;
    }
    // fields[0] is field 3 of proc(5) (state); field n sits at n - 3.
    constexpr size_t kState = 0, kPpid = 1, kThreads = 17, kStart = 19, kRss = 21;
    // The highest index used is checked once, here, so the accesses below need no check of their
    // own.
    if (fields.size() <= kRss || fields[kState].size() != 1) return false;
    int64_t ppid = 0, threads = 0, start = 0, rss = 0;
    if (!ParseNumber(fields[kPpid], &ppid) || !ParseNumber(fields[kThreads], &threads) ||
        !ParseNumber(fields[kStart], &start) || !ParseNumber(fields[kRss], &rss)) {
        return false;
    }
    stat->state = fields[kState][0];
    stat->ppid = static_cast<int>(ppid);
    stat->threads = threads;
    stat->startTicks = static_cast<uint64_t>(start);
    stat->rssPages = rss;
    return true;
}

// Zero bytes at the end only close the last argument, while an empty argument in between is kept:
// "a\0\0b\0" gives "a", "", "b". Raw text that is empty, as for kernel threads, gives no
// arguments.
std::vector<std::string> SplitCommandLine(const std::string& raw) {
    std::vector<std::string> argv;
    size_t end = raw.find_last_not_of('\0');
    if (end == std::string::npos) return argv;
    size_t at = 0;
    for (;;) {
        size_t zero = raw.find('\0', at);
        if (zero == std::string::npos || zero > end) {
            argv.push_back(raw.substr(at, end + 1 - at));
            return argv;
        }
        argv.push_back(raw.substr(at, zero - at));
        at = zero + 1;
    }
}

bool ParseEffectiveUid(const std::string& status, uint32_t* uid) {
    // "Uid:\treal\teffective\tsaved\tfilesystem"
    size_t line = status.compare(0, 4, "Uid:") == 0 ? 0 : status.find("\nUid:");
    if (line == std::string::npos) return false;
    // The match began at the line break before "Uid:"; step over it so that +4 lands behind the
    // colon in both cases.
    if (line != 0) ++line;
    char* end = nullptr;
    const char* text = status.c_str() + line + 4;
    std::strtoul(text, &end, 10);  // real
    if (end == text) return false;
    const char* effective = end;
    unsigned long value = std::strtoul(effective, &end, 10);
    if (end == effective) return false;
    *uid = static_cast<uint32_t>(value);
    return true;
}

// The kernel cuts comm to 15 bytes, so argv[0] supplies the full name, but only where it begins
// with comm: "systemd-journal" and "/lib/systemd/systemd-journald" give "systemd-journald". A
// process may rewrite argv[0]; a title with blanks or another name falls back to comm.
std::string ProgramName(const std::string& comm, const std::vector<std::string>& argv) {
    if (!argv.empty()) {
        const std::string& first = argv[0];
        size_t slash = first.rfind('/');
        std::string base = slash == std::string::npos ? first : first.substr(slash + 1);
        if (!base.empty() && base.find_first_of(" \t") == std::string::npos &&
            base.compare(0, comm.size(), comm) == 0) {
            return base;
        }
    }
    return comm;
}

std::string Printable(const std::string& text) {
    std::string printable = text;
    for (char& c : printable) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up stay, so UTF-8 text survives.
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    return printable;
}

int64_t BootTime() {
    std::string content;
    if (!ReadAll(::open("/proc/stat", O_RDONLY | O_CLOEXEC), &content)) return 0;
    // The leading line break ties the match to a line start; the pattern's 7 characters are
    // skipped below.
    size_t at = content.find("\nbtime ");
    if (at == std::string::npos) return 0;
    return std::strtoll(content.c_str() + at + 7, nullptr, 10);
}

}  // namespace ProcFs

// A uid without a name, or whose lookup fails, gets its decimal number, and that answer is kept in
// m_names too, so it is not looked up again.
const std::string& UserNames::NameOf(uint32_t uid) {
    auto found = m_names.find(uid);
    if (found != m_names.end()) return found->second;
    std::string name = std::to_string(uid);
    std::vector<char> buffer(1024);
    for (;;) {
        passwd entry;
        passwd* result = nullptr;
        int error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result);
        // ERANGE means the entry did not fit: retry with twice the room, up to 1 MiB.
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error == 0 && result != nullptr && result->pw_name != nullptr && *result->pw_name != '\0') {
            name = result->pw_name;
        }
        break;
    }
    return m_names.emplace(uid, std::move(name)).first->second;
}

}  // namespace HvBaseLib
