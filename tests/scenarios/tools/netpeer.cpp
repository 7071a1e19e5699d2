// netpeer: holds sockets on loopback for a scenario to find in the connection lists. Once
// all of them are open it prints one line, "pid <pid> ipv6 <1|0>", and keeps them until the
// reader of its standard output goes away (at most a minute, so that it never outlives a
// scenario for long). IPv6 0 means the host has no IPv6 on loopback; the IPv4 sockets are open
// all the same.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "netpeer: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

struct Address {
    sockaddr_storage storage{};
    socklen_t size = 0;
};

Address Make(int family, const char* text, uint16_t port) {
    Address address;
    if (family == AF_INET) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address.storage);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        inet_pton(AF_INET, text, &v4->sin_addr);
        address.size = sizeof *v4;
    } else {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        inet_pton(AF_INET6, text, &v6->sin6_addr);
        address.size = sizeof *v6;
    }
    return address;
}

uint16_t PortOf(int fd) {
    sockaddr_storage storage{};
    socklen_t size = sizeof storage;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &size) != 0) Fail("getsockname");
    return ntohs(storage.ss_family == AF_INET ? reinterpret_cast<sockaddr_in*>(&storage)->sin_port
                                              : reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
}

// A socket bound to text at a port of the system's choice; -1 when the address is not
// available (errno tells why). dualStack lets an IPv6 socket take IPv4 as well.
int Bound(int type, int family, const char* text, bool dualStack = false) {
    int fd = socket(family, type, 0);
    if (fd < 0) return -1;
    if (family == AF_INET6) {
        int only = dualStack ? 0 : 1;
        if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only) != 0) Fail("IPV6_V6ONLY");
    }
    Address address = Make(family, text, 0);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address.storage), address.size) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    if (type == SOCK_STREAM && listen(fd, 8) != 0) Fail("listen");
    return fd;
}

void ConnectTo(int fd, int family, const char* text, uint16_t port) {
    Address address = Make(family, text, port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address.storage), address.size) != 0) Fail("connect");
}

// Whether an IPv6 listener takes IPv4 clients as well.
enum class Stack { Single, Dual };

// A listener on listenAt, a client of clientFamily connected to it at connectTo, and the
// listener's accepted end: three sockets, all kept.
void Connection(int family, const char* listenAt, Stack stack, int clientFamily, const char* connectTo) {
    int listener = Bound(SOCK_STREAM, family, listenAt, stack == Stack::Dual);
    if (listener < 0) Fail(listenAt);
    int client = socket(clientFamily, SOCK_STREAM, 0);
    if (client < 0) Fail("socket");
    ConnectTo(client, clientFamily, connectTo, PortOf(listener));
    if (accept(listener, nullptr, nullptr) < 0) Fail("accept");
}

bool HaveIpv6Loopback() {
    int fd = Bound(SOCK_DGRAM, AF_INET6, "::1");
    if (fd >= 0) {
        close(fd);
        return true;
    }
    if (errno == EAFNOSUPPORT || errno == EADDRNOTAVAIL || errno == EPROTONOSUPPORT) return false;
    Fail("probing ::1");
}

}  // namespace

int main() {
    Connection(AF_INET, "127.0.0.1", Stack::Single, AF_INET, "127.0.0.1");
    if (Bound(SOCK_DGRAM, AF_INET, "127.0.0.1") < 0) Fail("udp 127.0.0.1");
    const bool ipv6 = HaveIpv6Loopback();
    if (ipv6) {
        Connection(AF_INET6, "::1", Stack::Single, AF_INET6, "::1");
        Connection(AF_INET6, "::", Stack::Dual, AF_INET, "127.0.0.1");  // shows as ::ffff:127.0.0.1
        int unconnected = Bound(SOCK_DGRAM, AF_INET6, "::1");
        int connected = Bound(SOCK_DGRAM, AF_INET6, "::1");
        if (unconnected < 0 || connected < 0) Fail("udp ::1");
        ConnectTo(connected, AF_INET6, "::1", PortOf(unconnected));
    }
    std::printf("pid %d ipv6 %d\n", static_cast<int>(getpid()), ipv6 ? 1 : 0);
    if (std::fflush(stdout) != 0) Fail("stdout");
    // The write end of a pipe reports an error once nobody reads it any more.
    pollfd out{STDOUT_FILENO, 0, 0};
    for (int waited = 0; waited < 60; ++waited) {
        if (poll(&out, 1, 1000) > 0 && (out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) break;
    }
    return 0;
}
