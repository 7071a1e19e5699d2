// A scriptable, recording stand-in for the base library. It records every CreateObject,
// ReleaseObject and operation call (and its own load and unload) in order, and can be told
// what fails. Built in variants: HVFAKE_NO_RELEASE leaves ReleaseObject out, HVFAKE_NO_CREATE
// CreateObject.
#include <string>

#include "FakeState.h"
#include "HvBaseExports.h"
#include "HvFakeApi.h"

namespace {

using HvFake::State;

// Marks the double's load and unload in the record; at unload every object still alive goes.
struct Lifetime {
    Lifetime() { State::Instance().Record("loaded"); }
    ~Lifetime() {
        State::Instance().ReleaseAll();
        State::Instance().Record("unloaded");
    }
} g_lifetime;

}  // namespace

#ifndef HVFAKE_NO_CREATE
HVBASE_EXPORT bool CreateObject(const char* id, void** object, void* extra) {
    std::string name = HvFake::Text(id);
    State::Instance().Record("CreateObject " + name + (extra != nullptr ? " extra" : " null"));
    if (id == nullptr || object == nullptr || State::Instance().Failing("create:" + name)) return false;
    std::string mode;
    if (State::Instance().Get("create-null:" + name, mode)) {
        *object = nullptr;  // answers true but hands out no object
        return true;
    }
    void* made = HvFake::MakeComponent(name);
    if (made == nullptr) return false;
    *object = made;
    return true;
}
#endif

#ifndef HVFAKE_NO_RELEASE
HVBASE_EXPORT void ReleaseObject(const char* id, void* object) {
    std::string name = HvFake::Text(id);
    if (name == HvBase::kReleaseAll) {
        State::Instance().Record("ReleaseObject release_all " + std::string(object ? "object" : "null"));
        State::Instance().ReleaseAll();
        return;
    }
    std::string what = object == nullptr ? "null" : State::Instance().Release(name, object);
    State::Instance().Record("ReleaseObject " + name + " " + what);
}
#endif

HVBASE_EXPORT bool InitVorBase(int32_t arg) {
    State::Instance().Record("InitVorBase " + std::to_string(arg));
    return !State::Instance().Failing("init");
}

HVBASE_EXPORT void HvFake_Calls(HvFakeSink sink, void* context) { State::Instance().Calls(sink, context); }
HVBASE_EXPORT void HvFake_Fail(const char* what) { State::Instance().Fail(what); }
HVBASE_EXPORT void HvFake_Set(const char* key, const char* value, size_t length) {
    if (key != nullptr) State::Instance().Set(key, value != nullptr ? std::string(value, length) : std::string());
}
HVBASE_EXPORT size_t HvFake_Get(const char* key, char* buffer, size_t size) {
    std::string value;
    if (key == nullptr || !State::Instance().Get(key, value)) return static_cast<size_t>(-1);
    if (buffer != nullptr) value.copy(buffer, size);
    return value.size();
}
HVBASE_EXPORT void HvFake_Reset() { State::Instance().Reset(); }
HVBASE_EXPORT void HvFake_Record(const char* line) { State::Instance().Record(line != nullptr ? line : ""); }
HVBASE_EXPORT void HvFake_Note(const char* text) { State::Instance().Record(std::string("note ") + (text ? text : "")); }
