// The base library's table of components: which id makes which object, and which objects are
// alive, so that every object is given back exactly once ("release_all" frees the rest).
#pragma once

#include <map>
#include <mutex>
#include <string>

namespace HvBaseLib {

// Makes one object of a component. The answer is the pointer the caller receives (the
// interface it calls), together with the function that deletes it again.
struct MadeObject {
    void* object = nullptr;
    void (*destroy)(void* object) = nullptr;
};
using Factory = MadeObject (*)(void* extra);

// A factory for Impl, handed out through its interface Iface.
template <class Iface, class Impl>
MadeObject Make(void*) {
    Iface* object = new Impl();
    return {object, [](void* p) { delete static_cast<Impl*>(static_cast<Iface*>(p)); }};
}

struct ComponentEntry {
    const char* id;
    Factory factory;
};

class ComponentRegistry {
public:
    static ComponentRegistry& Instance();

    bool Create(const char* id, void** object, void* extra);
    void Release(const char* id, void* object);
    void ReleaseAll();

private:
    struct Alive {
        std::string id;
        void (*destroy)(void*);
    };
    std::mutex m_lock;
    std::map<void*, Alive> m_alive;
};

// The components this library provides (Components.cpp).
const ComponentEntry* FindComponent(const char* id);

}  // namespace HvBaseLib
