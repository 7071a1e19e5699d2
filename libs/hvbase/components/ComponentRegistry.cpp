#include "ComponentRegistry.h"

#include <new>
#include <vector>

namespace HvBaseLib {

// Kept in static storage and never destroyed: at process exit the module may give its objects
// back ("release_all") after this library's own exit-time destructors have run. Empty, it
// holds no heap memory.
ComponentRegistry& ComponentRegistry::Instance() {
    alignas(ComponentRegistry) static unsigned char storage[sizeof(ComponentRegistry)];
    static ComponentRegistry* registry = new (storage) ComponentRegistry();
    return *registry;
}

bool ComponentRegistry::Create(const char* id, void** object, void* extra) {
    if (id == nullptr || object == nullptr) return false;
    const ComponentEntry* entry = FindComponent(id);
    if (entry == nullptr) return false;
    MadeObject made = entry->factory(extra);
    if (made.object == nullptr) return false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_alive[made.object] = Alive{id, made.destroy};
    }
    *object = made.object;
    return true;
}

void ComponentRegistry::Release(const char* id, void* object) {
    if (id == nullptr || object == nullptr) return;
    void (*destroy)(void*) = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_alive.find(object);
        // Only an object we made, given back under its own id, is deleted.
        if (it == m_alive.end() || it->second.id != id) return;
        destroy = it->second.destroy;
        m_alive.erase(it);
    }
    destroy(object);
}


void ComponentRegistry::ReleaseAll() {
    std::vector<std::pair<void*, void (*)(void*)>> doomed;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto& [object, alive] : m_alive) doomed.emplace_back(object, alive.destroy);
        m_alive.clear();
    }
    for (auto& [object, destroy] : doomed) destroy(object);
}

}  // namespace HvBaseLib
