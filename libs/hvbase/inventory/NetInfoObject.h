// "id.hv.net.info.001" and "id.hv.net.info.003": the connections of the host, read from
// /proc/net and reported in netstat's numeric layout.
#pragma once

#include "HvBaseObjects.h"

namespace HvBaseLib {

class NetInfoObject final : public HvBase::INetObject {
public:
    static constexpr int32_t kTcp = 1;
    static constexpr int32_t kUdp = 2;

    // kind kTcp: every TCP socket, kind kUdp: every UDP socket, IPv4 and IPv6, one line each:
    // protocol, receive queue, send queue, local and remote end point, state (a UDP socket
    // has one only when connected), "pid/program" or "-".
    bool EnumNetLink(int32_t kind, HvBase::IEnumNetCallback* callback) override;
    bool Call1(int32_t a, int32_t b) override;
    bool Call2(int32_t a, int32_t b) override;
    bool Call3(int32_t a, int32_t b) override;
    bool Call4(int32_t a) override;
};

}  // namespace HvBaseLib
