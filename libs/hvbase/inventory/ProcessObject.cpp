#include "ProcessObject.h"

#include <errno.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "FailureLog.h"
#include "HvBaseCallbacks.h"
#include "ProcFs.h"
#include "Utf8Text.h"

namespace HvBaseLib {

namespace {

std::string LocalTime(int64_t seconds) {
    time_t when = static_cast<time_t>(seconds);
    tm local{};
    char text[32];
    if (localtime_r(&when, &local) == nullptr || strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local) == 0) {
        return "-";
    }
    return text;
}

// The command line as columns 8..: argv[0] first so that column 8 is always the program.
std::string CommandColumns(const ProcStat& stat, const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return "[" + ProcFs::Printable(stat.comm) + "]";
    std::string line;
    for (const std::string& argument : argv) {
        if (!line.empty()) line += ' ';
        line += ProcFs::Printable(argument);
    }
    return line;
}

struct Clock {
    int64_t bootTime = ProcFs::BootTime();
    long ticksPerSecond = sysconf(_SC_CLK_TCK);
    long pageKiB = sysconf(_SC_PAGESIZE) / 1024;
};

// The line of one process; false when it ended before everything was read.
bool ProcessLine(int pid, const Clock& clock, UserNames& users, std::string* line) {
    ProcDir dir(pid);
    std::string statText, status, cmdline;
    ProcStat stat;
    uint32_t uid = 0;
    if (!dir.Read("stat", &statText) || !ProcFs::ParseStat(statText, &stat)) return false;
    if (!dir.Read("status", &status) || !ProcFs::ParseEffectiveUid(status, &uid)) return false;
    if (!dir.Read("cmdline", &cmdline)) return false;
    const int64_t started = clock.ticksPerSecond > 0
                                ? clock.bootTime + static_cast<int64_t>(stat.startTicks / clock.ticksPerSecond)
                                : clock.bootTime;
    *line = users.NameOf(uid);
    *line += ' ' + std::to_string(stat.ppid);
    *line += ' ' + std::to_string(pid);
    *line += ' ';
    *line += stat.state;
    *line += ' ' + LocalTime(started);
    *line += ' ' + std::to_string(stat.rssPages * clock.pageKiB);
    *line += ' ' + std::to_string(stat.threads);
    *line += ' ' + CommandColumns(stat, ProcFs::SplitCommandLine(cmdline));
    return true;
}

}  // namespace

bool ProcessObject::EnumProcess(HvBase::IEnumProcessCallback* callback) {
    if (callback == nullptr) return false;
    try {
        std::vector<int> pids;
        if (!ProcFs::ListPids(&pids)) {
            LogFailure("EnumProcess", "/proc", errno);
            return false;
        }
        const Clock clock;
        UserNames users;
        std::string line;
        for (int pid : pids) {
            if (!ProcessLine(pid, clock, users, &line)) continue;  // gone meanwhile
            callback->OnProcess(VorText::Utf8ToWide(line).c_str());
        }
        return true;
    } catch (...) {
        LogFailure("EnumProcess", std::string(), ENOMEM);
        return false;
    }
}

}  // namespace HvBaseLib
