// "id.hv.process.info.001": the processes of the host, read from /proc.
#pragma once

#include "HvBaseObjects.h"

namespace HvBaseLib {

class ProcessObject final : public HvBase::IProcessObject {
public:
    bool Unused0() override { return false; }
    // One line per process, blank-separated: user, parent pid, pid, state, start time (local,
    // ISO 8601), resident KiB, threads, then the command line ("[comm]" when it has none).
    bool EnumProcess(HvBase::IEnumProcessCallback* callback) override;
};

}  // namespace HvBaseLib
