/*
 * Hands out a separate engine per successful request; the factory itself lives by its reference
 * count.
 */
#include "EngineFactory.h"

#include <new>

#include "ClamEngine.h"

namespace PyrCore {

uint32_t EngineFactory::AddRef() { return ++m_refs; }

uint32_t EngineFactory::Release() {
    uint32_t count = --m_refs;
    if (count == 0) delete this;
    return count;
}

bool EngineFactory::QueryInterface(PyrEngine::InterfaceId id, void** out) {
    if (out == nullptr || id != PyrEngine::kEngine2Id) return false;
    // Stored as an IEngine2 pointer, so the void* must be cast back to that type.
    IEngine2* engine = new (std::nothrow) ClamEngine();
    if (engine == nullptr) return false;
    *out = engine;
    return true;
}

}  // namespace PyrCore
