// The three plain exports through which the module reaches every component of the library.
#include <cstring>

#include "ComponentRegistry.h"
#include "HvBaseExports.h"

HVBASE_EXPORT bool CreateObject(const char* id, void** object, void* extra) {
    try {
        return HvBaseLib::ComponentRegistry::Instance().Create(id, object, extra);
    } catch (...) {
        return false;
    }
}

HVBASE_EXPORT void ReleaseObject(const char* id, void* object) {
    try {
        if (id != nullptr && std::strcmp(id, HvBase::kReleaseAll) == 0) {
            HvBaseLib::ComponentRegistry::Instance().ReleaseAll();
        } else {
            HvBaseLib::ComponentRegistry::Instance().Release(id, object);
        }
    } catch (...) {
        // nothing reaches the caller's frames
    }
}

HVBASE_EXPORT bool InitVorBase(int32_t) { return true; }
