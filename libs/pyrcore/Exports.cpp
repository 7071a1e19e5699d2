// The library's one export.
#include <new>

#include "EngineFactory.h"

extern "C" __attribute__((visibility("default"))) bool CreateEngineObject(IEngineObject** out) {
    if (out == nullptr) return false;
    // The factory starts with one reference, which passes to the caller, who ends it with Release.
    IEngineObject* factory = new (std::nothrow) PyrCore::EngineFactory();
    if (factory == nullptr) return false;
    *out = factory;
    return true;
}
