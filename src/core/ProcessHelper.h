// Wrapper of the base library's "id.hv.process.info.001" object; each operation forwards to
// one operation of the object and fails (false) without one.
#pragma once

#include <cstdint>

#include "HvBaseObjects.h"

namespace HvBase {

class ProcessHelper {
public:
    ProcessHelper();
    ~ProcessHelper();
    ProcessHelper(const ProcessHelper&) = delete;
    ProcessHelper& operator=(const ProcessHelper&) = delete;

    bool EnumProcess(IEnumProcessCallback* callback);

private:
    bool Create();

    IProcessObject* m_pProcess = nullptr;
};

}  // namespace HvBase
