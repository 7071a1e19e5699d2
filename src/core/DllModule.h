// Holder of one library handle: loaded by full path (a reference of its own, freed by Unload)
// or attached to a library already in the process (no reference, never freed). Unload acts
// once per holder.
#pragma once

#include "Platform.h"

class DllModule {
public:
    DllModule() = default;
    ~DllModule();
    DllModule(const DllModule&) = delete;
    DllModule& operator=(const DllModule&) = delete;

    bool Load(const wchar_t* name);
    bool Attach(const wchar_t* name);
    void* GetFunction(const char* name) const;
    bool Unload();

    Platform::ModuleHandle Handle() const { return m_hModule; }

private:
    Platform::ModuleHandle m_hModule = nullptr;
    bool m_bUnloaded = false;
    bool m_bOwns = false;
};
