// with-verdict-service: runs one command while a verdict service listens on loopback, for the
// tests and the demo.
//
//   with-verdict-service [--verdicts FILE] [--apikey KEY] [--client-key KEY] [--delay-ms N]
//                        [--stopped] [--OPTION VALUE ...] -- COMMAND [ARG...]
//
// It starts verdict-service (beside this program) on a free port of 127.0.0.1, then runs the
// command with VORCLOUD_URL pointing at it, VORCLOUD_APIKEY set to the client key (unset
// without one), VORCLOUD_VERDICTS naming the verdict file (a fresh empty one, removed
// afterwards, when none is given) and VORCLOUD_REQUEST_LOG naming the service's request log.
// With --stopped the service is stopped before the command starts, so the URL names a port
// where nothing answers. Any other option and its value go to the service as they are
// (--quota, --busy, --counts and the like). It answers the command's exit status.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string OwnFolder() {
    char buffer[4096] = {};
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string path = length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string("./x");
    return path.substr(0, path.rfind('/') + 1);
}

std::string TempFile(const char* stem) {
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder != nullptr && *folder ? folder : "/tmp") + "/" + stem + "-XXXXXX";
    int fd = mkstemp(&pattern[0]);
    if (fd < 0) return std::string();
    close(fd);
    return pattern;
}

pid_t Spawn(const std::vector<std::string>& args, int stdoutFd) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

int WaitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return 1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

void Stop(pid_t service) {
    kill(service, SIGTERM);
    WaitFor(service);
}

// The port from the service's first line, or 0 when it does not come within ten seconds.
int ReadPort(int fd) {
    std::string line;
    while (line.find('\n') == std::string::npos && line.size() < 256) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 10000) <= 0) return 0;
        char chunk[128];
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got <= 0) return 0;
        line.append(chunk, static_cast<size_t>(got));
    }
    size_t colon = line.rfind(':');
    return colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: with-verdict-service [--verdicts FILE] [--apikey KEY] [--client-key KEY]\n"
                 "                            [--delay-ms N] [--stopped] [--OPTION VALUE ...] -- COMMAND [ARG...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string verdicts, apiKey, clientKey, delay;
    std::vector<std::string> passed;
    bool haveClientKey = false, stopped = false;
    int i = 1;
    for (; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--") break;
        if (arg == "--stopped") {
            stopped = true;
            continue;
        }
        if (i + 1 >= argc) return Usage();
        std::string value = argv[++i];
        if (arg == "--verdicts") verdicts = value;
        else if (arg == "--apikey") apiKey = value;
        else if (arg == "--client-key") clientKey = value, haveClientKey = true;
        else if (arg == "--delay-ms") delay = value;
        else if (arg.rfind("--", 0) == 0) passed.insert(passed.end(), {arg, value});
        else return Usage();
    }
    if (i + 1 >= argc) return Usage();
    std::vector<std::string> command(argv + i + 1, argv + argc);

    bool ownVerdicts = verdicts.empty();
    if (ownVerdicts) verdicts = TempFile("verdicts");
    std::string requestLog = TempFile("verdict-requests");
    if (verdicts.empty() || requestLog.empty()) return 1;

    std::vector<std::string> service = {OwnFolder() + "verdict-service", "--port", "0", "--verdicts", verdicts,
                                        "--request-log", requestLog};
    if (!apiKey.empty()) service.insert(service.end(), {"--apikey", apiKey});
    if (!delay.empty()) service.insert(service.end(), {"--delay-ms", delay});
    service.insert(service.end(), passed.begin(), passed.end());
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return 1;
    pid_t servicePid = Spawn(service, pipeFds[1]);
    close(pipeFds[1]);
    int port = servicePid > 0 ? ReadPort(pipeFds[0]) : 0;
    close(pipeFds[0]);
    int status = 1;
    if (port <= 0) {
        std::fprintf(stderr, "with-verdict-service: the service did not start\n");
        if (servicePid > 0) Stop(servicePid);
    } else {
        if (stopped) Stop(servicePid);
        std::string url = "http://127.0.0.1:" + std::to_string(port);
        setenv("VORCLOUD_URL", url.c_str(), 1);
        if (haveClientKey) setenv("VORCLOUD_APIKEY", clientKey.c_str(), 1);
        else unsetenv("VORCLOUD_APIKEY");
        setenv("VORCLOUD_VERDICTS", verdicts.c_str(), 1);
        setenv("VORCLOUD_REQUEST_LOG", requestLog.c_str(), 1);
        pid_t child = Spawn(command, -1);
        status = child > 0 ? WaitFor(child) : 127;
        if (!stopped) Stop(servicePid);
    }
    if (ownVerdicts) unlink(verdicts.c_str());
    unlink(requestLog.c_str());
    return status;
}
