/*
 * Holds an expansion object for the wrapper's lifetime and turns a refused store in the output
 * list into an exception.
 */
#include "EnvStrHelper.h"

#include <new>

#include "ComponentObject.h"

namespace HvBase {

EnvStrHelper::EnvStrHelper() {
    uint32_t word = 0;
    if (!CreateComponent(ComponentId::kEnvStr, m_pEnvStr, &word)) m_pEnvStr = nullptr;
}

EnvStrHelper::~EnvStrHelper() {
    ReleaseComponent(ComponentId::kEnvStr, m_pEnvStr);
    m_pEnvStr = nullptr;
}

bool EnvStrHelper::Expand(const wchar_t* text, ExportBuffer::HvOutputVecImpl<wchar_t>* out) {
    if (m_pEnvStr == nullptr || text == nullptr || out == nullptr) return false;
    const bool expanded = m_pEnvStr->Expand(text, out);
    // Refused is never reset, so a list that lost a value in an earlier call throws here again.
    if (out->Refused()) throw std::bad_alloc();
    return expanded;
}

}  // namespace HvBase
