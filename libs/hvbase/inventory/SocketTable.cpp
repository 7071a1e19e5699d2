#include "SocketTable.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "FailureLog.h"
#include "ProcFs.h"

namespace HvBaseLib {
namespace SocketTable {

namespace {

bool ParseHex(const std::string& text, size_t begin, size_t count, uint64_t* value) {
    if (count == 0 || begin + count > text.size() || count > 16) return false;
    uint64_t parsed = 0;
    for (size_t i = begin; i < begin + count; ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else return false;
        parsed = parsed << 4 | static_cast<uint64_t>(digit);
    }
    *value = parsed;
    return true;
}

// "0100007F:1F90": the address words are printed as the kernel holds them in memory (network
// order read as native words), the port as a plain number.
bool ParseEndPoint(const std::string& text, bool ipv6, std::string* address, uint16_t* port) {
    const size_t digits = ipv6 ? 32 : 8;
    if (text.size() != digits + 5 || text[digits] != ':') return false;
    uint64_t value = 0;
    if (!ParseHex(text, digits + 1, 4, &value)) return false;
    *port = static_cast<uint16_t>(value);
    unsigned char bytes[16];
    for (size_t word = 0; word < digits / 8; ++word) {
        if (!ParseHex(text, word * 8, 8, &value)) return false;
        const uint32_t native = static_cast<uint32_t>(value);
        std::memcpy(bytes + word * 4, &native, 4);
    }
    char printed[INET6_ADDRSTRLEN];
    if (::inet_ntop(ipv6 ? AF_INET6 : AF_INET, bytes, printed, sizeof printed) == nullptr) return false;
    *address = printed;
    return true;
}

bool ParseDecimal(const std::string& text, uint64_t* value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    *value = std::strtoull(text.c_str(), nullptr, 10);
    return errno == 0;
}

// "local port remote port state": what tells apart the sockets of a table that no process holds.
std::string EndsAndState(const SocketEntry& entry) {
    return entry.localAddress + ' ' + std::to_string(entry.localPort) + ' ' + entry.remoteAddress + ' ' +
           std::to_string(entry.remotePort) + ' ' + std::to_string(entry.state);
}

}  // namespace

bool ParseLine(const std::string& line, bool ipv6, SocketEntry* entry) {
    // sl local rem st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode ...
    std::istringstream in(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    if (!(in >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode)) {
        return false;
    }
    if (slot.empty() || slot.back() != ':') return false;
    if (!ParseEndPoint(local, ipv6, &entry->localAddress, &entry->localPort) ||
        !ParseEndPoint(remote, ipv6, &entry->remoteAddress, &entry->remotePort)) {
        return false;
    }
    uint64_t value = 0;
    if (state.size() != 2 || !ParseHex(state, 0, 2, &value)) return false;
    entry->state = static_cast<int>(value);
    const size_t colon = queues.find(':');
    if (colon == std::string::npos || !ParseHex(queues, 0, colon, &entry->sendQueue) ||
        !ParseHex(queues, colon + 1, queues.size() - colon - 1, &entry->receiveQueue)) {
        return false;
    }
    return ParseDecimal(inode, &entry->inode);
}

void ReadTable(std::istream& in, const std::string& protocol, std::vector<SocketEntry>* entries) {
    const bool ipv6 = !protocol.empty() && protocol.back() == '6';
    // An inode names one socket; a socket without one (TIME_WAIT) is told by its two ends and
    // state, which no two sockets of a table share.
    std::unordered_set<uint64_t> inodes;
    std::unordered_set<std::string> unowned;
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
        SocketEntry entry;
        entry.protocol = protocol;
        if (!ParseLine(line, ipv6, &entry)) continue;
        const bool first = entry.inode != 0 ? inodes.insert(entry.inode).second : unowned.insert(EndsAndState(entry)).second;
        if (first) entries->push_back(std::move(entry));
    }
}

bool Read(const std::string& protocol, std::vector<SocketEntry>* entries) {
    std::ifstream file("/proc/net/" + protocol);
    if (!file) return false;
    ReadTable(file, protocol, entries);
    return true;
}

bool ReadBoth(const std::string& family, std::vector<SocketEntry>* entries, const char* operation) {
    const bool first = Read(family, entries);
    // The open's errno, before anything else can replace it.
    const int error = errno;
    if (Read(family + "6", entries) || first) return true;
    return RefuseWith(error, operation, "/proc/net/" + family);
}

const char* TcpStateName(int state) {
    static const char* const kNames[] = {"UNKNOWN",   "ESTABLISHED", "SYN_SENT", "SYN_RECV",
                                         "FIN_WAIT1", "FIN_WAIT2",   "TIME_WAIT", "CLOSE",
                                         "CLOSE_WAIT", "LAST_ACK",   "LISTEN",   "CLOSING"};
    if (state < 0 || state >= static_cast<int>(sizeof kNames / sizeof kNames[0])) return kNames[0];
    return kNames[state];
}

std::unordered_map<uint64_t, SocketOwner> FindOwners() {
    std::unordered_map<uint64_t, SocketOwner> owners;
    std::vector<int> pids;
    if (!ProcFs::ListPids(&pids)) return owners;
    static const char kPrefix[] = "socket:[";
    constexpr size_t kPrefixLength = sizeof kPrefix - 1;
    for (int pid : pids) {  // ascending: the first holder found is the lowest pid
        ProcDir process(pid);
        if (!process.IsOpen()) continue;
        int fdFolder = ::openat(process.Fd(), "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fdFolder < 0) continue;  // not ours to look into, or gone
        DIR* fds = ::fdopendir(fdFolder);
        if (fds == nullptr) {
            ::close(fdFolder);
            continue;
        }
        std::vector<uint64_t> inodes;
        char target[64];
        while (dirent* entry = ::readdir(fds)) {
            if (entry->d_name[0] == '.') continue;
            ssize_t n = ::readlinkat(::dirfd(fds), entry->d_name, target, sizeof target - 1);
            if (n <= static_cast<ssize_t>(kPrefixLength) || std::memcmp(target, kPrefix, kPrefixLength) != 0) continue;
            target[n] = '\0';
            char* end = nullptr;
            uint64_t inode = std::strtoull(target + kPrefixLength, &end, 10);
            if (end != nullptr && *end == ']' && owners.find(inode) == owners.end()) inodes.push_back(inode);
        }
        ::closedir(fds);
        if (inodes.empty()) continue;
        std::string statText, cmdline;
        ProcStat stat;
        if (!process.Read("stat", &statText) || !ProcFs::ParseStat(statText, &stat)) continue;
        SocketOwner owner;
        owner.pid = pid;
        if (process.Read("cmdline", &cmdline)) owner.argv = ProcFs::SplitCommandLine(cmdline);
        owner.program = ProcFs::ProgramName(stat.comm, owner.argv);
        for (uint64_t inode : inodes) owners.emplace(inode, owner);
    }
    return owners;
}

}  // namespace SocketTable
}  // namespace HvBaseLib
