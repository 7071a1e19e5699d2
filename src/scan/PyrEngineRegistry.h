// The local engines of the process: their bindings by handle, and the handle of the one engine
// that mode 1 shares. The registry owns its bindings. The caller holds "VorBaseLock" through
// PyrEngineGuard: exclusively to add or remove and to set the shared handle, at least shared
// to read.
#pragma once

#include <cstdint>
#include <map>

class CVirusScanImpl;

class PyrEngineRegistry {
public:
    PyrEngineRegistry() = default;
    PyrEngineRegistry(const PyrEngineRegistry&) = delete;
    PyrEngineRegistry& operator=(const PyrEngineRegistry&) = delete;

    // Adds the binding under its handle; an entry already there stays and the binding is not kept.
    void Add(CVirusScanImpl* binding);
    CVirusScanImpl* Find(int64_t handle);
    // Deletes the binding of handle; true also when none is registered, false on an exception.
    bool Remove(int64_t handle);
    // Deletes every binding and clears the shared handle: the module's unload step.
    void RemoveAll();
    int64_t GetSharedHandle() const { return m_nSharedHandle; }
    void SetSharedHandle(int64_t handle) { m_nSharedHandle = handle; }

private:
    std::map<int64_t, CVirusScanImpl*> m_bindings;
    int64_t m_nSharedHandle = 0;  // 0 when none
};
