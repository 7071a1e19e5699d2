// "id.hv.process.info.001": the processes of the host. Nothing is done yet: every operation answers false.
#pragma once

#include "HvBaseObjects.h"

namespace HvBaseLib {

class ProcessObject final : public HvBase::IProcessObject {
public:
    bool Unused0() override { return false; }
    bool EnumProcess(HvBase::IEnumProcessCallback* callback) override;
};

}  // namespace HvBaseLib
