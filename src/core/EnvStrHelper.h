// Wrapper of the base library's environment-string expansion ("id.hv.env.str.001"), made for
// one operation and given back when it goes out of scope.
#pragma once

#include "HvBaseObjects.h"

namespace HvBase {

class EnvStrHelper {
public:
    EnvStrHelper();
    ~EnvStrHelper();
    EnvStrHelper(const EnvStrHelper&) = delete;
    EnvStrHelper& operator=(const EnvStrHelper&) = delete;

    // Expands text into the paths it names; false without a call for a null text or list.
    bool Expand(const wchar_t* text, ExportBuffer::HvOutputVec<wchar_t>* out);

private:
    IEnvStrObject* m_pEnvStr = nullptr;
};

}  // namespace HvBase
