// Reading the process folders of /proc. Any process may end while it is being read: the readers
// then answer false (or nothing), and the enumerations skip that process instead of failing.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace HvBaseLib {

// One folder /proc/<pid>, opened once. Every file read through it belongs to that one process:
// once the process is gone the reads fail, even when a newcomer has taken over the pid.
class ProcDir {
public:
    explicit ProcDir(int pid);
    ~ProcDir();
    ProcDir(const ProcDir&) = delete;
    ProcDir& operator=(const ProcDir&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    int Pid() const { return m_pid; }
    int Fd() const { return m_fd; }

    // The whole content of a file of the folder ("stat", "cmdline"...).
    bool Read(const char* name, std::string* content) const;
    // The target of a link of the folder ("exe", "cwd"...).
    bool ReadLink(const char* name, std::string* target) const;

private:
    int m_pid;
    int m_fd = -1;
};

// The fields of /proc/<pid>/stat the enumerations use.
struct ProcStat {
    std::string comm;          // without the parentheses
    char state = '?';
    int ppid = 0;
    int64_t threads = 0;
    uint64_t startTicks = 0;   // clock ticks after boot
    int64_t rssPages = 0;
};

namespace ProcFs {

// The pids of /proc, ascending; false when /proc cannot be listed.
bool ListPids(std::vector<int>* pids);

bool ParseStat(const std::string& text, ProcStat* stat);

// The arguments of a cmdline file; the zero bytes that pad a rewritten title are dropped.
std::vector<std::string> SplitCommandLine(const std::string& raw);

// The effective uid of the "Uid:" line of a status file (the one ps shows).
bool ParseEffectiveUid(const std::string& status, uint32_t* uid);

// The name a process goes by: the kernel's comm, which is cut at 15 characters, or the last
// part of argv[0] when that is the same name uncut. A title the process wrote over its
// arguments ("nginx: worker process") never counts as its name.
std::string ProgramName(const std::string& comm, const std::vector<std::string>& argv);

// A process's text with every control character as '?' (as ps shows it), so that a line stays a line.
std::string Printable(const std::string& text);

// The boot time in seconds since the epoch ("btime" of /proc/stat); 0 when unknown.
int64_t BootTime();

}  // namespace ProcFs

// Account names by uid, each looked up once per enumeration; a uid without an account goes by
// its number.
class UserNames {
public:
    const std::string& NameOf(uint32_t uid);

private:
    std::map<uint32_t, std::string> m_names;
};

}  // namespace HvBaseLib
