// The process-wide holder of the base library and its three entry points. Every base-library
// object of the module is created and given back through it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "DllModule.h"
#include "HvBaseExports.h"

class HvBaseLoader {
public:
    // The one loader of the process, built on first use and destroyed at unload.
    static HvBaseLoader& Instance();

    HvBaseLoader() = default;
    ~HvBaseLoader();
    HvBaseLoader(const HvBaseLoader&) = delete;
    HvBaseLoader& operator=(const HvBaseLoader&) = delete;

    bool Load(const wchar_t* path, int32_t initArg);
    bool CreateObject(const char* id, void** object, void* extra);
    void ReleaseObject(const char* id, void* object);
    // The unload step: the unload hook, then "release_all", then the library is freed once.
    void Release();
    // What the unload step runs first, while the library and its objects are still there (the
    // scan engines still registered are given back through it); set again, it replaces the last.
    void SetUnloadHook(void (*hook)()) { m_funUnloadHook = hook; }

private:
    bool AttachLoaded();
    // Stores each of the three entry points, found or not.
    void ResolveEntries();

    // Written under the attach lock, read without it by every creation and release.
    std::atomic<HvBase::InitVorBaseFn> m_funInit{nullptr};
    std::atomic<HvBase::CreateObjectFn> m_funCreateObj{nullptr};
    std::atomic<HvBase::ReleaseObjectFn> m_funReleaseObj{nullptr};
    std::atomic<void (*)()> m_funUnloadHook{nullptr};
    DllModule m_module;
    std::mutex m_attachLock;
};
