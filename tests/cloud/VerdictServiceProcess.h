// The tests' verdict service (tools/verdict-service) as a child process on a free loopback
// port, with a verdict file and a request log of its own, stopped when the object goes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// Passed to posix_spawn so that the child runs with the tests' own environment.
extern char** environ;

// Owns the child and both temporary files, hence no copies. The constructor reports no error: if
// the service does not start or prints no port, Port() stays 0, and that is what a caller has to
// check.
class VerdictServiceProcess {
public:
    struct Request {
        std::string sha1;
        int status = 0;
        int port = 0;
    };

    // verdicts: "sha1,level,name,class" lines; options: further arguments of the service.
    VerdictServiceProcess(const std::string& verdicts, const std::vector<std::string>& options = {}) {
        m_verdicts = TempFile("verdicts");
        m_log = TempFile("requests");
        // The temporary stream is flushed and closed at the end of this statement, so the verdict
        // file is complete before the child starts.
        std::ofstream(m_verdicts) << verdicts;
        std::vector<std::string> args = {VERDICT_SERVICE, "--port", "0", "--verdicts", m_verdicts, "--request-log", m_log};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        // argv points into the strings of args, so args must not change from here until the spawn.
        for (std::string& arg : args) argv.push_back(&arg[0]);
        argv.push_back(nullptr);
        int fds[2];
        // With O_CLOEXEC the child inherits neither pipe end itself; it gets only the copy that
        // adddup2 puts on its standard output.
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its writing end, or a child that dies early would not show as
        // end of file and the read would wait for the timeout.
        close(fds[1]);
        std::string line;
        while (m_pid > 0 && line.find('\n') == std::string::npos) {
            pollfd ready{fds[0], POLLIN, 0};
            char chunk[128];
            // A wait of more than ten seconds counts like end of file: both give 0 and end the
            // loop.
            ssize_t got = poll(&ready, 1, 10000) > 0 ? read(fds[0], chunk, sizeof chunk) : 0;
            if (got <= 0) break;
            line.append(chunk, static_cast<size_t>(got));
        }
        close(fds[0]);
        // The port is the number after the last colon: a line ending in ":40123" gives 40123, and
        // atoi stops at the newline.
        size_t colon = line.rfind(':');
        if (colon != std::string::npos) m_port = std::atoi(line.c_str() + colon + 1);
    }
    ~VerdictServiceProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            // Waits until the child has really ended, so that it leaves no zombie and no longer
            // uses the files removed next.
            waitpid(m_pid, &status, 0);
        }
        std::remove(m_verdicts.c_str());
        std::remove(m_log.c_str());
    }
    VerdictServiceProcess(const VerdictServiceProcess&) = delete;
    VerdictServiceProcess& operator=(const VerdictServiceProcess&) = delete;

    int Port() const { return m_port; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    // Reads the whole log anew at each call, so callers compare sizes before and after a step. A
    // line is the hash, the status and further words, of which only the number after "port" is
    // kept; without it the port stays 0.
    std::vector<Request> Requests() const {
        std::vector<Request> requests;
        std::ifstream in(m_log);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            Request r;
            std::string word;
            words >> r.sha1 >> r.status;
            while (words >> word) {
                if (word == "port") words >> r.port;
            }
            requests.push_back(r);
        }
        return requests;
    }
    // The connections the service saw: one client port each.
    size_t Connections() const {
        std::set<int> ports;
        for (const Request& r : Requests()) ports.insert(r.port);
        return ports.size();
    }

private:
    // mkstemp writes the unique name into the string and creates the file, which reserves the name
    // until it is opened again.
    static std::string TempFile(const char* stem) {
        std::string pattern = std::string("/tmp/vorcloud-") + stem + "-XXXXXX";
        int fd = mkstemp(&pattern[0]);
        if (fd >= 0) close(fd);
        return pattern;
    }

    pid_t m_pid = -1;
    int m_port = 0;
    std::string m_verdicts, m_log;
};
