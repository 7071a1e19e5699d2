// Creation and release of one base-library object for a component wrapper.
#pragma once

#include <cstdint>

#include "HvBaseLoader.h"

namespace HvBase {

// Creates the object of id into object unless one is held. The object is kept only when the
// library answered true with a non-null object, so a failed creation leaves it null.
template <class T>
bool CreateComponent(const char* id, T*& object, void* extra) {
    if (object != nullptr) return true;
    void* made = nullptr;
    if (!HvBaseLoader::Instance().CreateObject(id, &made, extra)) return false;
    object = static_cast<T*>(made);
    return object != nullptr;
}

// Gives a held object back under the id it was created with.
template <class T>
void ReleaseComponent(const char* id, T*& object) {
    if (object != nullptr) HvBaseLoader::Instance().ReleaseObject(id, object);
}

}  // namespace HvBase
