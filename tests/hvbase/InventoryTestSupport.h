// What the tests of the host inventory share: the lines the enumerations report, split into
// columns; the callbacks that record them; sockets and child processes of the test's own.
#pragma once

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "HvBaseCallbacks.h"
#include "HvBaseLibrary.h"

extern char** environ;

namespace HvBaseTest {

// A wide text as UTF-8, with the library's stand-ins for bytes that are not UTF-8 (U+DC80..U+DCFF)
// turned back into those bytes.
inline std::string Narrow(const wchar_t* wide) {
    std::string text;
    if (wide == nullptr) return text;
    for (; *wide != L'\0'; ++wide) {
        const uint32_t c = static_cast<uint32_t>(*wide);
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            text += static_cast<char>(c - 0xDC00);
        } else if (c < 0x800) {
            text += static_cast<char>(0xC0 | c >> 6);
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text += static_cast<char>(0xE0 | c >> 12);
            text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | c >> 18);
            text += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

inline std::vector<std::string> Columns(const std::string& line) {
    std::vector<std::string> columns;
    std::istringstream in(line);
    for (std::string column; in >> column;) columns.push_back(column);
    return columns;
}

inline std::string Join(const std::vector<std::string>& parts, size_t from = 0) {
    std::string text;
    for (size_t i = from; i < parts.size(); ++i) text += (i > from ? " " : "") + parts[i];
    return text;
}

inline bool IsNumber(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The account name of uid as the user database has it, or its number when it has none.
inline std::string AccountName(uid_t uid) {
    std::vector<char> buffer(1 << 16);
    passwd entry;
    passwd* result = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr) return result->pw_name;
    return std::to_string(uid);
}

// "pid/program" as the connection lines name this test process.
inline std::string OwnOwnerColumn() { return std::to_string(getpid()) + "/" + program_invocation_short_name; }

class ProcessLines final : public HvBase::IEnumProcessCallback {
public:
    uint32_t OnProcess(const wchar_t* line) override {
        lines.push_back(Narrow(line));
        return 1;
    }
    // The columns of the line of pid; empty when there is none.
    std::vector<std::string> Of(pid_t pid) const {
        for (const std::string& line : lines) {
            std::vector<std::string> columns = Columns(line);
            if (columns.size() >= 3 && columns[2] == std::to_string(pid)) return columns;
        }
        return {};
    }
    std::vector<std::string> lines;
};

class NetLines final : public HvBase::IEnumNetCallback {
public:
    uint32_t OnNetLink(uint32_t, const wchar_t* line) override {
        lines.push_back(Narrow(line));
        return 1;
    }
    bool Has(const std::string& line) const {
        for (const std::string& reported : lines) {
            if (reported == line) return true;
        }
        return false;
    }
    std::vector<std::string> lines;
};

// A socket of the test, closed with the object.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket() { Close(); }
    Socket(Socket&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Socket& operator=(Socket&& other) noexcept {
        if (this != &other) {
            Close();
            m_fd = other.m_fd;
            other.m_fd = -1;
        }
        return *this;
    }
    void Close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    int fd() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

struct EndPoint {
    sockaddr_storage storage{};
    socklen_t size = 0;
};

// address (numeric) and port as a socket address; size 0 when address is not one.
inline EndPoint MakeEndPoint(int family, const char* address, uint16_t port) {
    EndPoint end;
    if (family == AF_INET) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&end.storage);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        if (inet_pton(AF_INET, address, &v4->sin_addr) == 1) end.size = sizeof *v4;
    } else {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&end.storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        if (inet_pton(AF_INET6, address, &v6->sin6_addr) == 1) end.size = sizeof *v6;
    }
    return end;
}

inline uint16_t LocalPort(int fd) {
    sockaddr_storage storage{};
    socklen_t size = sizeof storage;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &size) != 0) return 0;
    if (storage.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    return ntohs(reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
}

// A socket bound to address:port (0: the system picks), listening when type is SOCK_STREAM.
// Closed (false) when the host cannot have it; errno tells why.
inline Socket BoundSocket(int type, int family, const char* address, uint16_t port = 0) {
    Socket socket(::socket(family, type | SOCK_CLOEXEC, 0));
    if (!socket) return socket;
    if (family == AF_INET6) {
        int only = 1;  // "::" then stays IPv6, as the lines show it
        setsockopt(socket.fd(), IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
    }
    EndPoint end = MakeEndPoint(family, address, port);
    if (end.size == 0 || bind(socket.fd(), reinterpret_cast<sockaddr*>(&end.storage), end.size) != 0 ||
        (type == SOCK_STREAM && listen(socket.fd(), 16) != 0)) {
        const int error = errno;
        socket.Close();
        errno = error;
    }
    return socket;
}

inline Socket Listener(int family, const char* address, uint16_t port = 0) {
    return BoundSocket(SOCK_STREAM, family, address, port);
}

// A child process running argv (searched in PATH); killed and reaped with the object unless
// it was reaped before.
class Child {
public:
    explicit Child(const std::vector<std::string>& argv) {
        std::vector<char*> pointers;
        for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
        pointers.push_back(nullptr);
        if (posix_spawnp(&m_pid, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0) m_pid = -1;
    }
    ~Child() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            Reap();
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return m_pid; }
    // Waits until the child has ended, leaving it a zombie (not reaped).
    bool WaitUntilEnded() const {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT) == 0;
    }
    void Reap() {
        if (m_pid <= 0) return;
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};

}  // namespace HvBaseTest
