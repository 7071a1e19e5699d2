/*
 * Maps each binding's handle to the binding and deletes bindings on removal, with no locking of
 * its own.
 */
#include "PyrEngineRegistry.h"

#include "CVirusScanImpl.h"

void PyrEngineRegistry::Add(CVirusScanImpl* binding) {
    if (binding == nullptr) return;
    m_bindings.emplace(binding->GetHandle(), binding);
}

CVirusScanImpl* PyrEngineRegistry::Find(int64_t handle) {
    auto it = m_bindings.find(handle);
    return it != m_bindings.end() ? it->second : nullptr;
}

// Leaves the shared handle untouched, so the caller has to clear it when it named this engine.
bool PyrEngineRegistry::Remove(int64_t handle) {
    try {
        auto it = m_bindings.find(handle);
        if (it == m_bindings.end()) return true;
        delete it->second;
        m_bindings.erase(it);
        return true;
    } catch (...) {
        return false;
    }
}

void PyrEngineRegistry::RemoveAll() {
    for (auto& entry : m_bindings) delete entry.second;
    m_bindings.clear();
    m_nSharedHandle = 0;
}
