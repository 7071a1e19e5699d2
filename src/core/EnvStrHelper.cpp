#include "EnvStrHelper.h"

#include "ComponentObject.h"

namespace HvBase {

// Holds one expansion object from construction to destruction and lets it write its results into
// the caller's list.
EnvStrHelper::EnvStrHelper() {
    uint32_t word = 0;
    // A true answer with a null object counts as failure too.
    if (!CreateComponent(ComponentId::kEnvStr, m_pEnvStr, &word)) m_pEnvStr = nullptr;
}

EnvStrHelper::~EnvStrHelper() {
    ReleaseComponent(ComponentId::kEnvStr, m_pEnvStr);
    m_pEnvStr = nullptr;
}

bool EnvStrHelper::Expand(const wchar_t* text, ExportBuffer::HvOutputVec<wchar_t>* out) {
    if (m_pEnvStr == nullptr || text == nullptr || out == nullptr) return false;
    return m_pEnvStr->Expand(text, out);
}

}  // namespace HvBase
