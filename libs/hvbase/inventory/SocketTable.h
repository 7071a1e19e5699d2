// The sockets of the host as the kernel lists them in /proc/net/{tcp,tcp6,udp,udp6}, and the
// processes that hold them (found through the socket inodes in /proc/<pid>/fd).
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <unordered_map>
#include <vector>

namespace HvBaseLib {

struct SocketEntry {
    std::string protocol;        // "tcp", "tcp6", "udp" or "udp6": the file it came from
    std::string localAddress;    // numeric, IPv6 compressed
    uint16_t localPort = 0;
    std::string remoteAddress;
    uint16_t remotePort = 0;
    int state = 0;               // the kernel's TCP state number (UDP uses 1 and 7 of them)
    uint64_t sendQueue = 0;
    uint64_t receiveQueue = 0;
    uint64_t inode = 0;          // 0 when no process holds it (TIME_WAIT)
};

struct SocketOwner {
    int pid = 0;
    std::string program;
    std::vector<std::string> argv;
};

namespace SocketTable {

constexpr int kTcpEstablished = 1;
constexpr int kTcpClose = 7;
constexpr int kTcpListen = 10;

// Appends the sockets of /proc/net/<protocol>; false when that file cannot be read (tcp6 and
// udp6 are missing on a host without IPv6).
bool Read(const std::string& protocol, std::vector<SocketEntry>* entries);

// Appends the sockets of one such table, read from in (its heading first). The kernel writes
// the table a page at a time, finding its place again at each read, so a table read while
// sockets come and go can list one socket twice: a socket already appended from this table
// (the same inode, or for a socket no process holds the same addresses and state) is left out.
void ReadTable(std::istream& in, const std::string& protocol, std::vector<SocketEntry>* entries);

// Appends the sockets of /proc/net/<family> and /proc/net/<family>6 ("tcp", "udp"): a host
// without IPv6 has only the first. When neither can be read, the cause goes to the log under
// operation, and the answer is false.
bool ReadBoth(const std::string& family, std::vector<SocketEntry>* entries, const char* operation);

// One line of such a file (after the heading); false when it is not one.
bool ParseLine(const std::string& line, bool ipv6, SocketEntry* entry);

// netstat's name of a TCP state ("LISTEN", "TIME_WAIT"...).
const char* TcpStateName(int state);

// Who holds each socket inode. A socket shared by several processes (a forking server) goes
// to the lowest pid, its parent as a rule. Processes whose fds cannot be read hold nothing.
std::unordered_map<uint64_t, SocketOwner> FindOwners();

}  // namespace SocketTable
}  // namespace HvBaseLib
