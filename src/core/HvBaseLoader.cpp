/*
 * Finds the base library's three entry points and routes the creation and release of its objects
 * through them. The entries come from Load, which takes a reference to the library, or from
 * AttachLoaded, which a create or release call falls back on when its entry is missing. Release
 * undoes this in a fixed order and also runs from the destructor, where a second run finds the
 * hook already taken.
 */
#include "HvBaseLoader.h"

#include "AppFolder.h"
#include "LibraryNames.h"
#include "LoadFailure.h"

HvBaseLoader& HvBaseLoader::Instance() {
    static HvBaseLoader loader;
    return loader;
}

HvBaseLoader::~HvBaseLoader() { Release(); }

bool HvBaseLoader::Load(const wchar_t* path, int32_t initArg) {
    if (path == nullptr) return false;
    if (!AppFolder().FileExists(path)) {
        LoadFailure::Report(std::wstring(path), LoadFailure::kNoFile);
        return false;
    }
    if (!m_module.Load(path)) return false;
    ResolveEntries();
    // A library lacking one of the two stays loaded, and what was found stays in use.
    if (m_funReleaseObj == nullptr || m_funCreateObj == nullptr) {
        // One name is reported even when both entries are missing: the create entry goes first.
        LoadFailure::Report(std::wstring(path), LoadFailure::LacksEntry(m_funCreateObj == nullptr ? HvBase::kCreateObjectName
                                                                                                 : HvBase::kReleaseObjectName));
        return false;
    }
    // Zero skips initialisation. With another value, a library that has no init entry still counts
    // as loaded; otherwise its answer decides.
    if (initArg == 0) return true;
    HvBase::InitVorBaseFn init = m_funInit.load();
    return init == nullptr || init(initArg);
}

bool HvBaseLoader::CreateObject(const char* id, void** object, void* extra) {
    if (m_funCreateObj == nullptr || id == nullptr || object == nullptr) {
        if (!AttachLoaded()) return false;
    }
    // Copied once, so that the null test and the call use the same pointer even if Release clears
    // the member in between.
    HvBase::CreateObjectFn create = m_funCreateObj.load();
    return create != nullptr && create(id, object, extra);
}

void HvBaseLoader::ReleaseObject(const char* id, void* object) {
    if (m_funReleaseObj == nullptr || id == nullptr || object == nullptr) {
        if (!AttachLoaded()) return;
    }
    HvBase::ReleaseObjectFn release = m_funReleaseObj.load();
    if (release != nullptr) release(id, object);
}

void HvBaseLoader::ResolveEntries() {
    m_funInit = reinterpret_cast<HvBase::InitVorBaseFn>(m_module.GetFunction(HvBase::kInitVorBaseName));
    m_funCreateObj = reinterpret_cast<HvBase::CreateObjectFn>(m_module.GetFunction(HvBase::kCreateObjectName));
    m_funReleaseObj = reinterpret_cast<HvBase::ReleaseObjectFn>(m_module.GetFunction(HvBase::kReleaseObjectName));
}

bool HvBaseLoader::AttachLoaded() {
    std::lock_guard<std::mutex> guard(m_attachLock);
    // Another thread may have resolved the entries while this one waited for the lock. A single
    // entry found is enough here, which is why callers test their own entry again.
    if (m_funInit != nullptr || m_funCreateObj != nullptr || m_funReleaseObj != nullptr) return true;
    // Only a library that something else already loaded into the process is picked up here.
    if (!m_module.Attach(VorLibraryNames::kBaseLibrary)) return false;
    ResolveEntries();
    return m_funCreateObj != nullptr && m_funReleaseObj != nullptr;
}

void HvBaseLoader::Release() {
    // At process termination the base library may be shut down already: no "release_all", and
    // the engines still registered are left as they are.
    if (Platform::ProcessEnding()) return;
    // The exchange takes the hook out before running it, so it runs at most once per setting.
    if (void (*hook)() = m_funUnloadHook.exchange(nullptr)) hook();
    HvBase::ReleaseObjectFn release = m_funReleaseObj.load();
    if (release != nullptr) {
        release(HvBase::kReleaseAll, nullptr);
        m_funReleaseObj = nullptr;
    }
    if (m_funCreateObj != nullptr) m_funCreateObj = nullptr;
    // Last, because the hook and the release entry run code inside the library. An attached
    // library is not freed.
    m_module.Unload();
}
