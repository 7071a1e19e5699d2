// The network enumeration's callback: collects one line per connection, then cuts each line
// into a TCP or UDP record.
#pragma once

#include <string>
#include <vector>

#include "HvBaseCallbacks.h"
#include "HvCallbacks.h"

struct TcpRecord {
    std::string state;
    std::string localAddress;
    std::string localPort;
    std::string remoteAddress;
    std::string remotePort;
    std::string processId;
    std::string program;
};

struct UdpRecord {
    std::string localAddress;
    std::string localPort;
    std::string processId;
    std::string program;
};

class HvNetCallbackImpl : public HvBase::IEnumNetCallback, public HvCallbacks {
public:
    uint32_t OnNetLink(uint32_t value, const wchar_t* line) noexcept override;

    bool GetTcpInfo(std::vector<TcpRecord>* records);
    bool GetUdpInfo(std::vector<UdpRecord>* records);
    // True when a line could not be kept for want of memory.
    bool Failed() const { return m_failed; }

private:
    std::vector<std::string> m_vecLines;
    bool m_failed = false;
};
