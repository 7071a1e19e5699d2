// "id.hv.net.info.001" and "id.hv.net.info.003": the connections of the host. Nothing is done yet: every operation answers false.
#pragma once

#include "HvBaseObjects.h"

namespace HvBaseLib {

class NetInfoObject final : public HvBase::INetObject {
public:
    bool EnumNetLink(int32_t kind, HvBase::IEnumNetCallback* callback) override;
    bool Call1(int32_t a, int32_t b) override;
    bool Call2(int32_t a, int32_t b) override;
    bool Call3(int32_t a, int32_t b) override;
    bool Call4(int32_t a) override;
};

}  // namespace HvBaseLib
