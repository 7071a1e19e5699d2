// The connection object of the real base library, on sockets of the test's own on loopback.
#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <functional>

#include "InventoryTestSupport.h"

using HvBase::INetObject;
using HvBaseTest::BoundSocket;
using HvBaseTest::Columns;
using HvBaseTest::Join;
using HvBaseTest::Listener;
using HvBaseTest::LocalPort;
using HvBaseTest::NetLines;
using HvBaseTest::Object;
using HvBaseTest::OwnOwnerColumn;
using HvBaseTest::Socket;

namespace {

// Opens sockets, asks the connection object to enumerate TCP or UDP links, and looks for the exact
// text of the lines those sockets should give. A line's columns are protocol, receive queue, send
// queue, local end, remote end, state and owner; an unconnected UDP socket has no state, which
// leaves six columns instead of seven. Expected lines are built from the ports the sockets really
// have, so other connections on the host do not disturb the search. The last test holds the lines
// against the output of netstat.
constexpr int32_t kTcp = 1;
constexpr int32_t kUdp = 2;

// IPv6 addresses get no brackets, so "::" with port 80 gives ":::80". The type
// HvBaseTest::EndPoint has the same name and is therefore written with its namespace throughout.
std::string EndPoint(const std::string& address, uint16_t port) { return address + ":" + std::to_string(port); }

// The "any" address of a family, as a remote end point without a port shows it.
std::string Unspecified(int family) { return family == AF_INET ? "0.0.0.0:*" : ":::*"; }

// Gives an empty Socket when the connection fails, which callers have to test. The kernel
// completes a connection from the listener's backlog, so one thread can call this first and accept
// afterwards.
Socket Connect(int family, const char* address, uint16_t port) {
    Socket socket(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    HvBaseTest::EndPoint end = HvBaseTest::MakeEndPoint(family, address, port);
    if (socket && connect(socket.fd(), reinterpret_cast<sockaddr*>(&end.storage), end.size) != 0) socket.Close();
    return socket;
}

class NetInfoObject : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests use m_net without
    // checking it again.
    void SetUp() override { ASSERT_TRUE(m_net); }

    NetLines Enumerate(int32_t kind) {
        NetLines lines;
        // EXPECT and not ASSERT, because a function that returns a value cannot hold a fatal
        // assertion. A refused kind still gives back whatever lines came.
        EXPECT_TRUE(m_net->EnumNetLink(kind, &lines)) << "kind " << kind;
        return lines;
    }

    // Enumerates until line shows up (the kernel moves a closing connection along by itself).
    bool EventuallyHas(int32_t kind, const std::string& line) {
        // 100 attempts with 20 ms between them give the kernel about two seconds before the line
        // counts as missing.
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (Enumerate(kind).Has(line)) return true;
            usleep(20000);
        }
        return false;
    }

    Object<INetObject> m_net{HvBase::ComponentId::kNetInfo1};
};

struct ListenCase {
    const char* what;
    int family;
    const char* address;
    const char* protocol;
};
const ListenCase kListeners[] = {
    {"IPv4 loopback", AF_INET, "127.0.0.1", "tcp"},
    {"IPv4 any", AF_INET, "0.0.0.0", "tcp"},
    {"IPv6 loopback", AF_INET6, "::1", "tcp6"},
    {"IPv6 any, written as netstat does (\":::port\")", AF_INET6, "::", "tcp6"},
};

TEST_F(NetInfoObject, ListenersShowAsNetstatPrintsThem) {
    int tried = 0;
    for (const ListenCase& c : kListeners) {
        Socket listener = Listener(c.family, c.address);
        // A missing IPv6 is accepted and the case skipped; a failure on IPv4 ends the test.
        if (!listener) {
            ASSERT_EQ(c.family, AF_INET6) << c.what << ": " << strerror(errno);
            continue;  // a host without IPv6
        }
        ++tried;
        const std::string expected = std::string(c.protocol) + " 0 0 " + EndPoint(c.address, LocalPort(listener.fd())) +
                                     " " + Unspecified(c.family) + " LISTEN " + OwnOwnerColumn();
        const NetLines lines = Enumerate(kTcp);
        EXPECT_TRUE(lines.Has(expected)) << c.what << ": no line\n  " << expected;
        // The same line must be absent from the other kind, or an object that ignores the kind and
        // lists everything would pass.
        EXPECT_FALSE(Enumerate(kUdp).Has(expected)) << c.what << ": TCP among UDP";
    }
    // The two IPv4 cases must have run, whatever the host offers for IPv6.
    EXPECT_GE(tried, 2);
}

// Both ends of one connection on loopback, and their states as the connection closes; the
// queue columns count what was sent and not read yet.
TEST_F(NetInfoObject, ConnectionsShowBothEndsAndTheirStates) {
    Socket listener = Listener(AF_INET, "127.0.0.1");
    ASSERT_TRUE(listener);
    const uint16_t server = LocalPort(listener.fd());
    Socket client = Connect(AF_INET, "127.0.0.1", server);
    ASSERT_TRUE(client);
    Socket accepted(accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(accepted);
    // The client's port tells this connection from others to the same listener, and it has to be
    // read before the client socket is closed.
    const uint16_t port = LocalPort(client.fd());
    const std::string serverEnd = EndPoint("127.0.0.1", server), clientEnd = EndPoint("127.0.0.1", port);
    const std::string data(100, 'x');
    ASSERT_EQ(send(client.fd(), data.data(), data.size(), 0), static_cast<ssize_t>(data.size()));

    // Act changes the connection, then every text in lines has to show up; what names the step in
    // a failure message.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> lines;
    };
    // The steps build on each other and must stay in this order. The server has to read its 100
    // bytes before it closes, since closing with unread data resets the connection and the
    // client's end would not reach TIME_WAIT. After the client's close the server's end is still
    // open, which holds the client's end in FIN_WAIT2; no process has that socket any more, hence
    // the "-" as owner.
    const Step steps[] = {
        {"open, 100 bytes unread at the server",
         [] {},
         {"tcp 100 0 " + serverEnd + " " + clientEnd + " ESTABLISHED " + OwnOwnerColumn(),
          "tcp 0 0 " + clientEnd + " " + serverEnd + " ESTABLISHED " + OwnOwnerColumn()}},
        {"the server has read them",
         [&] {
             // One recv gets all 100 bytes, as the step before has waited until the queue showed
             // them.
             char buffer[128];
             EXPECT_EQ(recv(accepted.fd(), buffer, sizeof buffer, 0), 100);
         },
         {"tcp 0 0 " + serverEnd + " " + clientEnd + " ESTABLISHED " + OwnOwnerColumn()}},
        {"the client has closed: its end belongs to nobody any more",
         [&] { client.Close(); },
         {"tcp 0 0 " + clientEnd + " " + serverEnd + " FIN_WAIT2 -"}},
        {"both closed: the client's end waits",
         [&] { accepted.Close(); },
         {"tcp 0 0 " + clientEnd + " " + serverEnd + " TIME_WAIT -"}},
    };
    for (const Step& step : steps) {
        step.act();
        // Polls instead of looking once, because the acknowledgements that change queues and
        // states arrive after the call that caused them has returned.
        for (const std::string& line : step.lines) EXPECT_TRUE(EventuallyHas(kTcp, line)) << step.what << ": no line\n  " << line;
    }
}

// A reader that does not read: its receive queue fills, then the writer's send queue holds
// what cannot go out. The two queue columns must tell the two apart.
TEST_F(NetInfoObject, QueuesCountUnreadAndUnsentBytes) {
    Socket listener = Listener(AF_INET, "127.0.0.1");
    ASSERT_TRUE(listener);
    const uint16_t server = LocalPort(listener.fd());
    Socket client = Connect(AF_INET, "127.0.0.1", server);
    ASSERT_TRUE(client);
    Socket accepted(accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(accepted);
    // Nobody reads at the other end, so a blocking send would hang once both queues are full.
    ASSERT_EQ(fcntl(client.fd(), F_SETFL, O_NONBLOCK), 0);
    const std::string chunk(65536, 'x');
    // Sends until the kernel takes no more, with a cap of 1024 chunks of 64 KiB, 64 MiB in all.
    for (int i = 0; i < 1024 && send(client.fd(), chunk.data(), chunk.size(), 0) > 0; ++i) {
    }
    // Shows that the loop ended on a full socket; a run that stops at the cap has not filled the
    // queues.
    ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << strerror(errno);
    usleep(100000);  // let the last segments settle

    const std::string serverEnd = EndPoint("127.0.0.1", server), clientEnd = EndPoint("127.0.0.1", LocalPort(client.fd()));
    bool sawServer = false, sawClient = false;
    for (const std::string& line : Enumerate(kTcp).lines) {
        const std::vector<std::string> c = Columns(line);
        // Seven columns is a line with a state. Other lines are passed over before their columns
        // are used.
        if (c.size() != 7 || c[5] != "ESTABLISHED") continue;
        ASSERT_TRUE(HvBaseTest::IsNumber(c[1]) && HvBaseTest::IsNumber(c[2])) << line;
        // The two ends of the connection give two lines with the same addresses in opposite order,
        // so the order tells whose queues these are.
        if (c[3] == serverEnd && c[4] == clientEnd) {
            sawServer = true;
            EXPECT_GT(std::stoull(c[1]), 0u) << "unread bytes: " << line;
            EXPECT_EQ(c[2], "0") << "the reader sends nothing: " << line;
        } else if (c[3] == clientEnd && c[4] == serverEnd) {
            sawClient = true;
            EXPECT_EQ(c[1], "0") << "the writer receives nothing: " << line;
            EXPECT_GT(std::stoull(c[2]), 0u) << "unsent bytes: " << line;
        }
    }
    // Without this the test would pass when neither line was found, as the checks in the loop
    // would not have run.
    EXPECT_TRUE(sawServer && sawClient);
}

TEST_F(NetInfoObject, UdpSocketsShowAStateOnlyWhenConnected) {
    struct Case {
        const char* what;
        int family;
        const char* address;
        const char* protocol;
    };
    const Case cases[] = {
        {"IPv4", AF_INET, "127.0.0.1", "udp"},
        {"IPv6", AF_INET6, "::1", "udp6"},
    };
    int tried = 0;
    for (const Case& c : cases) {
        Socket bound = BoundSocket(SOCK_DGRAM, c.family, c.address);
        Socket peer = BoundSocket(SOCK_DGRAM, c.family, c.address);
        if (!bound || !peer) {
            ASSERT_EQ(c.family, AF_INET6) << c.what << ": " << strerror(errno);
            continue;
        }
        ++tried;
        const std::string local = EndPoint(c.address, LocalPort(bound.fd()));
        const std::string peerEnd = EndPoint(c.address, LocalPort(peer.fd()));
        // No state column here: the remote end is followed directly by the owner.
        const std::string unconnected =
            std::string(c.protocol) + " 0 0 " + local + " " + Unspecified(c.family) + " " + OwnOwnerColumn();
        EXPECT_TRUE(Enumerate(kUdp).Has(unconnected)) << c.what << ": no line\n  " << unconnected;
        EXPECT_FALSE(Enumerate(kTcp).Has(unconnected)) << c.what << ": UDP among TCP";

        HvBaseTest::EndPoint to = HvBaseTest::MakeEndPoint(c.family, c.address, LocalPort(peer.fd()));
        // Connecting a UDP socket sends nothing. It fixes the remote end, and from then on the
        // line carries that address and the state ESTABLISHED.
        ASSERT_EQ(connect(bound.fd(), reinterpret_cast<sockaddr*>(&to.storage), to.size), 0) << c.what;
        const std::string connected =
            std::string(c.protocol) + " 0 0 " + local + " " + peerEnd + " ESTABLISHED " + OwnOwnerColumn();
        EXPECT_TRUE(Enumerate(kUdp).Has(connected)) << c.what << ": no line\n  " << connected;

        // A datagram waiting at the peer shows in its receive queue (the kernel counts its buffer).
        ASSERT_EQ(send(bound.fd(), "ping", 4, 0), 4) << c.what;
        bool queued = false;
        for (const std::string& line : Enumerate(kUdp).lines) {
            const std::vector<std::string> columns = Columns(line);
            // The peer itself was not connected, so its line still has six columns, with its own
            // end as the local one in column 3.
            if (columns.size() == 6 && columns[3] == peerEnd) queued = HvBaseTest::IsNumber(columns[1]) && columns[1] != "0";
        }
        EXPECT_TRUE(queued) << c.what << ": the peer's receive queue stays 0";
    }
    EXPECT_GE(tried, 1);
}

// A listener on "::" that takes IPv4 too: its IPv4 client shows on the listener's side as an
// IPv4-mapped IPv6 address. Every end point of this test's own lines, IPv6 or not, reads back
// as address and port when cut at its last ':', the way the module reads it.
TEST_F(NetInfoObject, DualStackEndPointsReadBackAtTheLastColon) {
    Socket listener(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(listener);
    // Switched off explicitly, because the default depends on a system setting, and before bind,
    // after which the kernel refuses the change.
    int only = 0;
    ASSERT_EQ(setsockopt(listener.fd(), IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only), 0);
    // Port 0 lets the kernel choose a free one, which LocalPort reads back below.
    HvBaseTest::EndPoint any = HvBaseTest::MakeEndPoint(AF_INET6, "::", 0);
    if (bind(listener.fd(), reinterpret_cast<sockaddr*>(&any.storage), any.size) != 0) {
        GTEST_SKIP() << "no IPv6 on this host: " << strerror(errno);
    }
    ASSERT_EQ(listen(listener.fd(), 4), 0);
    const uint16_t server = LocalPort(listener.fd());
    Socket client = Connect(AF_INET, "127.0.0.1", server);
    ASSERT_TRUE(client) << strerror(errno);
    Socket accepted(accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(accepted);
    const uint16_t port = LocalPort(client.fd());
    Socket udp6 = BoundSocket(SOCK_DGRAM, AF_INET6, "::1");
    ASSERT_TRUE(udp6) << strerror(errno);

    const std::string mapped = "::ffff:127.0.0.1";
    const std::string expected[] = {
        "tcp6 0 0 " + EndPoint("::", server) + " :::* LISTEN " + OwnOwnerColumn(),
        "tcp6 0 0 " + EndPoint(mapped, server) + " " + EndPoint(mapped, port) + " ESTABLISHED " + OwnOwnerColumn(),
        "tcp 0 0 " + EndPoint("127.0.0.1", port) + " " + EndPoint("127.0.0.1", server) + " ESTABLISHED " + OwnOwnerColumn(),
    };
    const NetLines tcp = Enumerate(kTcp);
    for (const std::string& line : expected) EXPECT_TRUE(tcp.Has(line)) << "no line\n  " << line;

    int own = 0;
    // The TCP lines already fetched are used again and the UDP lines added, so that the cut is
    // tried on both kinds.
    NetLines all = tcp;
    const NetLines udp = Enumerate(kUdp);
    all.lines.insert(all.lines.end(), udp.lines.begin(), udp.lines.end());
    for (const std::string& line : all.lines) {
        const std::vector<std::string> columns = Columns(line);
        // Keeps to lines of this process; other programs' sockets may come and go during the test.
        if (columns.size() < 6 || columns.back() != OwnOwnerColumn()) continue;
        ++own;
        // The family comes from the protocol's last character: "tcp6" and "udp6" end in '6', "tcp"
        // and "udp" do not.
        const int family = columns[0].back() == '6' ? AF_INET6 : AF_INET;
        for (size_t column : {3u, 4u}) {
            const std::string& end = columns[column];
            const size_t colon = end.rfind(':');
            ASSERT_NE(colon, std::string::npos) << line;
            const std::string address = end.substr(0, colon), portText = end.substr(colon + 1);
            // Sixteen bytes hold an IPv6 address, and an IPv4 address needs four of them.
            unsigned char bytes[16];
            EXPECT_EQ(inet_pton(family, address.c_str(), bytes), 1) << "address " << address << " of " << line;
            EXPECT_TRUE(portText == "*" || (HvBaseTest::IsNumber(portText) && std::stoul(portText) <= 65535))
                << "port " << portText << " of " << line;
        }
    }
    // The listener, the accepted end, the client and the UDP socket are open at this point, one
    // line for each.
    EXPECT_GE(own, 4);
}

TEST_F(NetInfoObject, OnlyTcpAndUdpAreKinds) {
    struct Case {
        int32_t kind;
        bool listed;
    };
    const Case cases[] = {{kTcp, true}, {kUdp, true}, {0, false}, {3, false}, {-1, false}, {0x7FFFFFFF, false}};
    // Both component names must give an object that behaves alike.
    for (const char* id : {HvBase::ComponentId::kNetInfo1, HvBase::ComponentId::kNetInfo3}) {
        Object<INetObject> net(id);
        ASSERT_TRUE(net) << id;
        for (const Case& c : cases) {
            NetLines lines;
            EXPECT_EQ(net->EnumNetLink(c.kind, &lines), c.listed) << id << " kind " << c.kind;
            if (!c.listed) {
                // A refused kind must not hand over any line before it answers false.
                EXPECT_TRUE(lines.lines.empty()) << id << " kind " << c.kind;
            }
        }
        EXPECT_FALSE(net->Call1(0, 0)) << id;
        EXPECT_FALSE(net->Call2(1, 1)) << id;
        EXPECT_FALSE(net->Call3(2, 2)) << id;
        EXPECT_FALSE(net->Call4(3)) << id;
    }
}

// Run the program with args, with its standard output into a string; false when it cannot run.
bool RunTool(const std::vector<std::string>& argv, std::string* output) {
    int pipeFds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the program; the copy made by dup2 as
    // its standard output does not inherit the flag.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> pointers;
    // The spawn call wants non-const pointers. They point into argv, which outlives the call.
    for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to be closed before reading, or read would wait for an end of
    // file that cannot come.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return false;
    }
    char buffer[4096];
    // Reads to the end before waiting for the program: one with more output than the pipe holds
    // would otherwise block, and waitpid with it. The text is appended to what output already has.
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) output->append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// netstat itself, where the host has it, prints this test's sockets the same way. Its program
// column is its own (cut to 19 characters, paths kept), so that one is compared by the pid.
TEST_F(NetInfoObject, LinesMatchNetstat) {
    Socket listener = Listener(AF_INET, "127.0.0.1");
    Socket listener6 = Listener(AF_INET6, "::");
    Socket udp = BoundSocket(SOCK_DGRAM, AF_INET, "127.0.0.1");
    ASSERT_TRUE(listener && udp);
    Socket client = Connect(AF_INET, "127.0.0.1", LocalPort(listener.fd()));
    Socket accepted(accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(client && accepted);
    ASSERT_EQ(send(client.fd(), "hello", 5, 0), 5);

    const std::string ownPid = std::to_string(getpid()) + "/";
    auto comparable = [&](std::vector<std::string> columns) {
        columns.back() = columns.back().substr(0, columns.back().find('/') + 1);
        return Join(columns);
    };
    // The kernel writes its socket tables piece by piece as they are read; while other tests
    // make and close connections by the thousand, one reading can list a socket twice or pass
    // it over. The library lists a socket once; the tool prints what it read, so a line it
    // prints twice counts once. A socket passed over is not for either to mend: these sockets
    // never change, so readings that differ are taken again (three times at most) before they
    // are compared.
    std::string output;
    std::vector<std::string> ours, theirs;
    for (int reading = 0; reading < 3; ++reading) {
        if (!RunTool({"netstat", "-tunapW"}, &output)) GTEST_SKIP() << "no netstat on this host";
        ours.clear();
        theirs.clear();
        for (int32_t kind : {kTcp, kUdp}) {
            for (const std::string& line : Enumerate(kind).lines) {
                const std::vector<std::string> columns = Columns(line);
                EXPECT_GE(columns.size(), 6u) << line;
                if (columns.back().rfind(ownPid, 0) == 0) ours.push_back(comparable(columns));
            }
        }
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);) {
            const std::vector<std::string> columns = Columns(line);
            if (!columns.empty() && columns.back().rfind(ownPid, 0) == 0) theirs.push_back(comparable(columns));
        }
        std::sort(theirs.begin(), theirs.end());
        theirs.erase(std::unique(theirs.begin(), theirs.end()), theirs.end());
        std::vector<std::string> a = ours;
        std::sort(a.begin(), a.end());
        if (a == theirs) break;
    }
    std::vector<std::string> once = ours;
    std::sort(once.begin(), once.end());
    EXPECT_EQ(std::adjacent_find(once.begin(), once.end()), once.end()) << "a socket listed twice";
    int compared = 0;
    for (const std::string& line : theirs) {
        ++compared;
        EXPECT_NE(std::find(ours.begin(), ours.end(), line), ours.end()) << "netstat has\n  " << line;
    }
    EXPECT_GE(compared, 4) << output;
    EXPECT_EQ(ours.size(), static_cast<size_t>(compared)) << output;
}

}  // namespace
