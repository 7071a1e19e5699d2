// "id.hv.service.info.001": the services of the host. Nothing is done yet: every operation answers false.
#pragma once

#include "HvBaseObjects.h"

namespace HvBaseLib {

class ServiceObject final : public HvBase::IServiceObject {
public:
    bool Unused0() override { return false; }
    bool Unused1() override { return false; }
    bool Unused2() override { return false; }
    bool Unused3() override { return false; }
    bool EnumService(HvBase::IEnumServiceCallback* callback) override;
};

}  // namespace HvBaseLib
