#include "DllModule.h"

#include "LoadFailure.h"

DllModule::~DllModule() {
    // A library that was never unloaded stays loaded: at process exit freeing it buys nothing
    // and may run its teardown after objects it still needs.
    m_bUnloaded = true;
}

bool DllModule::Load(const wchar_t* name) {
    if (name == nullptr) return false;
    m_hModule = Platform::LoadModule(name);
    if (m_hModule == nullptr) {
        LoadFailure::Report(std::wstring(name), Platform::LastLoadError());
        return false;
    }
    m_bOwns = true;
    return true;
}

bool DllModule::Attach(const wchar_t* name) {
    if (name == nullptr) return false;
    m_hModule = Platform::FindLoadedModule(name);
    m_bOwns = false;
    return m_hModule != nullptr;
}

void* DllModule::GetFunction(const char* name) const { return Platform::FindEntry(m_hModule, name); }

bool DllModule::Unload() {
    if (m_bUnloaded) return true;
    m_bUnloaded = true;
    if (m_hModule == nullptr || !m_bOwns) return true;
    // A terminating process takes every library down itself; freeing one now could run its
    // teardown a second time.
    if (Platform::ProcessEnding()) return true;
    return Platform::FreeModule(m_hModule);
}
