// Wrapper of the base library's environment-string expansion ("id.hv.env.str.001"), made for
// one operation and given back when it goes out of scope.
#pragma once

#include "HvBaseObjects.h"
#include "HvOutputDataImpl.h"

namespace HvBase {

class EnvStrHelper {
public:
    EnvStrHelper();
    ~EnvStrHelper();
    EnvStrHelper(const EnvStrHelper&) = delete;
    EnvStrHelper& operator=(const EnvStrHelper&) = delete;

    // Expands text into the paths it names; false without a call for a null text or list. A
    // list that lost a path for want of memory is not the text's: std::bad_alloc, once the base
    // library's call has returned.
    bool Expand(const wchar_t* text, ExportBuffer::HvOutputVecImpl<wchar_t>* out);

private:
    IEnvStrObject* m_pEnvStr = nullptr;
};

}  // namespace HvBase
