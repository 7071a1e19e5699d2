// What the tests of the file and folder operations share: raw files and trees made and read
// with plain system calls, the library's wide paths turned back into bytes, a recording
// EnumFiles callback, md5sum as a second opinion, and a way to run code without the
// superuser's power to read and change everything.
#pragma once

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <spawn.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "HvBaseCallbacks.h"
#include "HvBaseLibrary.h"

extern char** environ;

namespace HvBaseTest {

// Makes (or truncates) path with exactly content and the given permission bits.
inline bool WriteRaw(const std::string& path, const std::string& content, mode_t mode = 0644) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    ok = ::fchmod(fd, mode) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

// The content of path, or false when it cannot be read.
inline bool ReadRaw(const std::string& path, std::string& content) {
    content.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof(buffer))) > 0) content.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return n == 0;
}

inline std::string ContentOf(const std::string& path) {
    std::string content;
    return ReadRaw(path, content) ? content : std::string("<unreadable>");
}

// The permission bits of path (links not followed); -1 when it is not there.
inline int ModeOf(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

inline bool IsLink(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

inline bool Exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

inline std::string LinkTarget(const std::string& path) {
    char buffer[4096];
    ssize_t n = ::readlink(path.c_str(), buffer, sizeof(buffer));
    return n < 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}

// The names in folder, sorted; a temporary file left behind shows up here.
inline std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// The bytes a wide path of the library stands for: ASCII as itself, U+DC80..U+DCFF as the byte
// it carries, the rest as UTF-8.
inline std::string RawOf(const std::wstring& wide) {
    std::string raw;
    for (wchar_t w : wide) {
        const uint32_t c = static_cast<uint32_t>(w);
        if (c < 0x80) {
            raw += static_cast<char>(c);
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            raw += static_cast<char>(c - 0xDC00);
        } else if (c < 0x800) {
            raw += static_cast<char>(0xC0 | (c >> 6));
            raw += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            raw += static_cast<char>(0xE0 | (c >> 12));
            raw += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            raw += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            raw += static_cast<char>(0xF0 | (c >> 18));
            raw += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            raw += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            raw += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return raw;
}

// A tree described relative to a root: folders end in '/', links are "name -> target",
// everything else is a file whose content is its own name.
inline bool MakeTree(const std::string& root, const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
        const size_t arrow = entry.find(" -> ");
        bool ok;
        if (arrow != std::string::npos) {
            ok = ::symlink(entry.substr(arrow + 4).c_str(), (root + entry.substr(0, arrow)).c_str()) == 0;
        } else if (!entry.empty() && entry.back() == '/') {
            ok = ::mkdir((root + entry).c_str(), 0755) == 0;
        } else {
            ok = WriteRaw(root + entry, entry);
        }
        if (!ok) return false;
    }
    return true;
}

// Every entry below root as "relative kind mode detail": kind d, f, l or other; detail the
// content of a file or the target of a link. Two trees are copies when their listings are equal.
inline void ListTree(const std::string& root, const std::string& relative, std::vector<std::string>& out) {
    for (const std::string& name : NamesIn(root + relative)) {
        const std::string rel = relative + name;
        const std::string full = root + rel;
        struct stat info;
        if (::lstat(full.c_str(), &info) != 0) continue;
        char mode[8];
        std::snprintf(mode, sizeof(mode), "%04o", static_cast<unsigned>(info.st_mode & 07777));
        if (S_ISDIR(info.st_mode)) {
            out.push_back(rel + " d " + mode);
            ListTree(root, rel + "/", out);
        } else if (S_ISLNK(info.st_mode)) {
            out.push_back(rel + " l -> " + LinkTarget(full));
        } else if (S_ISREG(info.st_mode)) {
            out.push_back(rel + " f " + mode + " " + ContentOf(full));
        } else {
            out.push_back(rel + " other " + mode);  // a pipe: opening it would wait for a writer
        }
    }
}

inline std::vector<std::string> ListTree(const std::string& root) {
    std::vector<std::string> out;
    ListTree(root, "", out);
    return out;
}

// Runs work on a thread of its own that, when the process is the superuser, has given up the
// capabilities that pass over permission bits (capabilities belong to one thread on Linux, so
// the rest of the test process keeps them). Answers whether it could run so.
inline bool RunUnprivileged(const std::function<void()>& work) {
    bool ran = false;
    std::thread worker([&] {
        if (::geteuid() == 0) {
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
            if (::syscall(SYS_capget, &header, data) != 0) return;
            for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
                data[cap / 32].effective &= ~(1u << (cap % 32));
            }
            if (::syscall(SYS_capset, &header, data) != 0) return;
        }
        ran = true;
        work();
    });
    worker.join();
    return ran;
}

// The first word md5sum prints for path, run as a child process of the test.
inline std::string Md5sumOf(const std::string& path) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    std::string tool = "md5sum";
    std::vector<char*> argv = {tool.data(), const_cast<char*>(path.c_str()), nullptr};
    pid_t child = -1;
    const int spawned = ::posix_spawnp(&child, "md5sum", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string output;
    char buffer[256];
    ssize_t n;
    while (spawned == 0 && (n = ::read(pipeFds[0], buffer, sizeof(buffer))) > 0) output.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::string();
    }
    return output.substr(0, output.find(' '));
}

// What a child process of RunChild came to.
enum ChildEnd { kChildTrue = 0, kChildFalse = 1, kChildNoLimit = 2, kChildHung = -2, kChildCrashed = -1 };

// Runs work in a child process and answers how it ended. fileSizeLimit, when not
// RLIM_INFINITY, is set as RLIMIT_FSIZE with SIGXFSZ ignored: a write beyond the limit then
// writes what fits and answers EFBIG, as on a full disk, without anything being mounted. A
// child still running after seconds is killed (kChildHung), so that a call that would wait for
// ever fails the test instead of holding it.
inline int RunChild(const std::function<bool()>& work, rlim_t fileSizeLimit = RLIM_INFINITY, int seconds = 20) {
    const pid_t child = ::fork();
    if (child < 0) return kChildCrashed;
    if (child == 0) {
        if (fileSizeLimit != RLIM_INFINITY) {
            ::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit limit = {fileSizeLimit, fileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(kChildNoLimit);
        }
        ::_exit(work() ? kChildTrue : kChildFalse);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0 || std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return kChildHung;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : kChildCrashed;
}

// The EnumFiles callback of the tests: records every report, answers 2 for the paths in skip.
class RecordingCallback final : public HvBase::FileCallback {
public:
    struct Report {
        std::wstring path;
        bool flag;
        bool operator==(const Report& other) const { return path == other.path && flag == other.flag; }
    };

    uint32_t OnFile(const wchar_t* path, bool flag) override {
        reports.push_back({path, flag});
        return skip.count(path) != 0 ? 2u : 1u;
    }

    std::set<std::wstring> skip;
    std::vector<Report> reports;
};

inline void PrintTo(const RecordingCallback::Report& report, std::ostream* os) {
    *os << "{" << ::testing::PrintToString(RawOf(report.path)) << (report.flag ? ", folder}" : ", not a folder}");
}

}  // namespace HvBaseTest
