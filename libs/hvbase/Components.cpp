// The component ids this library answers, each with the factory of its object.
#include <cstring>

#include "ComponentRegistry.h"
#include "EnvStrObject.h"

namespace HvBaseLib {

namespace {

const ComponentEntry kComponents[] = {
    {HvBase::ComponentId::kEnvStr, Make<HvBase::IEnvStrObject, EnvStrObject>},
    {nullptr, nullptr},
};

}  // namespace

// Ids are compared by content and case. id must not be null, which ComponentRegistry::Create
// checks beforehand. The answer points into the static table, so nobody frees it.
const ComponentEntry* FindComponent(const char* id) {
    for (const ComponentEntry& entry : kComponents) {
        if (entry.id != nullptr && std::strcmp(entry.id, id) == 0) return &entry;
    }
    // Makes Create answer false before any factory runs.
    return nullptr;
}

}  // namespace HvBaseLib
