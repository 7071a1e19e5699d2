// Wrapper of the base library's four network objects: "id.hv.net.info.001" enumerates
// connections; the others are held for the forwarding operations below.
#pragma once

#include <cstdint>

#include "HvBaseObjects.h"

namespace HvBase {

class NetHelper {
public:
    NetHelper();
    ~NetHelper();
    NetHelper(const NetHelper&) = delete;
    NetHelper& operator=(const NetHelper&) = delete;

    // Forwarded unchanged to "id.hv.net.info.003" (positions 2, 1, 3, 4) and
    // "id.hv.net.down.004" (position 1); the module itself does not call them.
    virtual bool InfoCall2(int32_t a, int32_t b);
    virtual bool DownCall1(int32_t a);
    virtual bool InfoCall1(int32_t a, int32_t b);
    virtual bool InfoCall3(int32_t a, int32_t b);
    virtual bool InfoCall4(int32_t a);

    // kind 1 for TCP, 2 for UDP.
    bool EnumNetLink(int32_t kind, IEnumNetCallback* callback);

private:
    bool Create();

    INetObject* m_pNetInfo1 = nullptr;
    INetDownObject* m_pNetDown2 = nullptr;
    INetObject* m_pNetInfo3 = nullptr;
    INetDownObject* m_pNetDown4 = nullptr;
};

}  // namespace HvBase
