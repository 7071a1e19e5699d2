// A scriptable, recording stand-in for the base library. It records every CreateObject and
// ReleaseObject (and its own load and unload) in order, and can be told which creations fail.
// Built in variants: HVFAKE_NO_RELEASE leaves ReleaseObject out, HVFAKE_NO_CREATE CreateObject.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "HvBaseExports.h"
#include "HvFakeApi.h"

namespace {

const char* const kKnownIds[] = {
    "id.hv.file.info.001",    "id.hv.directory.info.001",   "id.hv.log.info.001",
    "id.hv.service.info.001", "id.hv.process.info.001",     "id.hv.net.info.001",
    "id.hv.net.down.002",     "id.hv.net.info.003",         "id.hv.net.down.004",
    "id.hv.user.info.001",    "id.hv.web.service.info.001", "id.hv.string.convert.001",
    "id.rw.lock.0001",        "id.calc.0001",               "id.hv.env.str.001",
};

// A placeholder object: the components' recording objects grow from here.
struct FakeObject {
    std::string id;
    int serial;
};

class Fake {
public:
    Fake() { Record("loaded"); }
    ~Fake() {
        for (FakeObject* object : m_alive) delete object;
        Record("unloaded");
    }

    void Record(const std::string& line) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_calls.push_back(line);
        if (const char* file = std::getenv(HVFAKE_RECORD_ENV)) {
            if (FILE* out = std::fopen(file, "ab")) {
                std::fprintf(out, "%s\n", line.c_str());
                std::fclose(out);
            }
        }
    }

    bool Failing(const std::string& what) {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_failures.count(what) != 0;
    }

    bool Create(const char* id, void** object, void* extra) {
        std::string name = id != nullptr ? id : "(null)";
        Record("CreateObject " + name + (extra != nullptr ? " extra" : " null"));
        if (id == nullptr || object == nullptr || Failing("create:" + name)) return false;
        bool known = false;
        for (const char* k : kKnownIds) known = known || std::strcmp(k, id) == 0;
        if (!known) return false;
        std::lock_guard<std::mutex> guard(m_lock);
        auto* made = new FakeObject{name, ++m_serial};
        m_alive.insert(made);
        *object = made;
        return true;
    }

    void Release(const char* id, void* object) {
        std::string name = id != nullptr ? id : "(null)";
        std::string what = object == nullptr ? "null" : "object";
        if (object != nullptr) {
            std::lock_guard<std::mutex> guard(m_lock);
            auto* fake = static_cast<FakeObject*>(object);
            if (m_alive.count(fake) != 0) what = fake->id == name ? "#" + std::to_string(fake->serial) : "wrong-id";
        }
        Record("ReleaseObject " + name + " " + what);
        std::lock_guard<std::mutex> guard(m_lock);
        if (name == HvBase::kReleaseAll) {
            for (FakeObject* alive : m_alive) delete alive;
            m_alive.clear();
        } else if (object != nullptr && m_alive.erase(static_cast<FakeObject*>(object)) != 0) {
            delete static_cast<FakeObject*>(object);
        }
    }

    void Calls(HvFakeSink sink, void* context) {
        std::vector<std::string> copy;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            copy = m_calls;
        }
        for (const std::string& line : copy) sink(context, line.c_str());
    }

    void Fail(const char* what) {
        std::lock_guard<std::mutex> guard(m_lock);
        if (what != nullptr) m_failures.insert(what);
    }

    void Reset() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_calls.clear();
        m_failures.clear();
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_calls;
    std::set<std::string> m_failures;
    std::set<FakeObject*> m_alive;
    int m_serial = 0;
};

Fake g_fake;

}  // namespace

#ifndef HVFAKE_NO_CREATE
HVBASE_EXPORT bool CreateObject(const char* id, void** object, void* extra) {
    return g_fake.Create(id, object, extra);
}
#endif

#ifndef HVFAKE_NO_RELEASE
HVBASE_EXPORT void ReleaseObject(const char* id, void* object) { g_fake.Release(id, object); }
#endif

HVBASE_EXPORT bool InitVorBase(int32_t arg) {
    g_fake.Record("InitVorBase " + std::to_string(arg));
    return !g_fake.Failing("init");
}

HVBASE_EXPORT void HvFake_Calls(HvFakeSink sink, void* context) { g_fake.Calls(sink, context); }
HVBASE_EXPORT void HvFake_Fail(const char* what) { g_fake.Fail(what); }
HVBASE_EXPORT void HvFake_Reset() { g_fake.Reset(); }
HVBASE_EXPORT void HvFake_Note(const char* text) { g_fake.Record(std::string("note ") + (text ? text : "")); }
