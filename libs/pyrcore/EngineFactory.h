// The factory object that CreateEngineObject hands out: asked for the engine interface, it
// makes a new engine.
#pragma once

#include <atomic>

#include "PyrEngine.h"

namespace PyrCore {

class EngineFactory final : public IEngineObject {
public:
    EngineFactory() = default;
    EngineFactory(const EngineFactory&) = delete;
    EngineFactory& operator=(const EngineFactory&) = delete;

    uint32_t AddRef() override;
    uint32_t Release() override;
    bool QueryInterface(PyrEngine::InterfaceId id, void** out) override;

private:
    ~EngineFactory() = default;

    std::atomic<uint32_t> m_refs{1};
};

}  // namespace PyrCore
