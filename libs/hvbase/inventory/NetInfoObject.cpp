#include "NetInfoObject.h"

#include <string>
#include <vector>

#include "FailureLog.h"
#include "HvBaseCallbacks.h"
#include "SocketTable.h"
#include "Utf8Text.h"

namespace HvBaseLib {

namespace {

// netstat -n: "address:port", "*" for port 0; IPv6 the same way, hence ":::22" for "::" port 22
// and "::ffff:127.0.0.1:80" for an IPv4 peer of a dual-stack socket. The port never holds a ':',
// so the last ':' always separates the two, which is how the module reads an end point back.
std::string EndPoint(const std::string& address, uint16_t port) {
    return address + ':' + (port == 0 ? std::string("*") : std::to_string(port));
}

// The owner column is the last one: no blank inside it, so that it stays one column.
std::string OwnerColumn(const SocketEntry& entry, const std::unordered_map<uint64_t, SocketOwner>& owners) {
    auto found = entry.inode == 0 ? owners.end() : owners.find(entry.inode);
    if (found == owners.end()) return "-";
    std::string column = std::to_string(found->second.pid) + '/' + found->second.program;
    for (char& c : column) {
        if (c == ' ' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
    }
    return column;
}

std::string NetLine(const SocketEntry& entry, bool tcp, const std::unordered_map<uint64_t, SocketOwner>& owners) {
    std::string line = entry.protocol;
    line += ' ' + std::to_string(entry.receiveQueue);
    line += ' ' + std::to_string(entry.sendQueue);
    line += ' ' + EndPoint(entry.localAddress, entry.localPort);
    line += ' ' + EndPoint(entry.remoteAddress, entry.remotePort);
    if (tcp) {
        line += ' ';
        line += SocketTable::TcpStateName(entry.state);
    } else if (entry.state == SocketTable::kTcpEstablished) {
        line += " ESTABLISHED";  // a connected UDP socket; an unconnected one has no state
    }
    line += ' ' + OwnerColumn(entry, owners);
    return line;
}

}  // namespace

bool NetInfoObject::EnumNetLink(int32_t kind, HvBase::IEnumNetCallback* callback) {
    if (callback == nullptr) return RefuseWith(EINVAL, "EnumNetLink (no callback)", std::string());
    if (kind != kTcp && kind != kUdp) return RefuseWith(EINVAL, "EnumNetLink (kind not 1 or 2)", std::to_string(kind));
    try {
        const bool tcp = kind == kTcp;
        std::vector<SocketEntry> entries;
        if (!SocketTable::ReadBoth(tcp ? "tcp" : "udp", &entries, "EnumNetLink")) return false;
        // The owners after the tables: a socket listed is one that existed before the fds were read.
        const auto owners = SocketTable::FindOwners();
        uint32_t index = 0;
        for (const SocketEntry& entry : entries) {
            callback->OnNetLink(index++, VorText::Utf8ToWide(NetLine(entry, tcp, owners)).c_str());
        }
        return true;
    } catch (...) {
        return RefuseWith(CaughtError(), "EnumNetLink", std::string());
    }
}

// The module calls these, but the host has nothing to answer them with.
bool NetInfoObject::Call1(int32_t, int32_t) { return false; }

bool NetInfoObject::Call2(int32_t, int32_t) { return false; }

bool NetInfoObject::Call3(int32_t, int32_t) { return false; }

bool NetInfoObject::Call4(int32_t) { return false; }

}  // namespace HvBaseLib
