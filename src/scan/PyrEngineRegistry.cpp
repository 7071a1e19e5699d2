// The local engine registry of the module context: bindings by handle, and the shared handle.
#include "CBaseApiContext.h"
#include "CVirusScanImpl.h"
#include "EngineUnload.h"

void CBaseApiContext::AddPyrEngine(CVirusScanImpl* binding) {
    if (binding == nullptr) return;
    m_mapPyrEngines.emplace(binding->GetHandle(), binding);
    ArrangeEngineReleaseAtUnload(this);
}

// The registry keeps ownership. The pointer holds only until the binding is removed, so WithEngine
// keeps its guard until the call on the binding has ended.
CVirusScanImpl* CBaseApiContext::FindPyrEngine(int64_t handle) {
    auto it = m_mapPyrEngines.find(handle);
    return it != m_mapPyrEngines.end() ? it->second : nullptr;
}

// An unknown handle counts as removed, so a second release of one handle also reports success;
// false is left for an exception.
bool CBaseApiContext::RemovePyrEngine(int64_t handle) {
    try {
        auto it = m_mapPyrEngines.find(handle);
        if (it == m_mapPyrEngines.end()) return true;
        delete it->second;
        m_mapPyrEngines.erase(it);
        return true;
    } catch (...) {
        return false;
    }
}

// Clears the shared handle too, which RemovePyrEngine leaves to its caller; otherwise a later
// shared creation would be given the handle of a deleted engine.
void CBaseApiContext::RemoveAllPyrEngines() {
    for (auto& entry : m_mapPyrEngines) delete entry.second;
    m_mapPyrEngines.clear();
    m_nSharedPyrHandle = 0;
}
