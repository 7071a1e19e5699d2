// Unit-test access to the engine-library double loaded into the test process.
#pragma once

#include <string>
#include <vector>

#include "Platform.h"
#include "PyrFakeApi.h"

// Gives a test typed access to the engine double's control exports. Each method looks its entry
// point up by name in the module loaded by the constructor, then calls it with the arguments
// turned into plain C ones. Calls answers an empty list without its entry point, but the other
// controls call what they find directly, so IsOpen must hold first.
class PyrFakeLibrary {
public:
    // Opens the double for inspection; it stays loaded for the process, as under the module.
    explicit PyrFakeLibrary(const std::string& path) : m_handle(Platform::LoadModuleA(path.c_str())) {}
    PyrFakeLibrary(const PyrFakeLibrary&) = delete;
    PyrFakeLibrary& operator=(const PyrFakeLibrary&) = delete;

    bool IsOpen() const { return m_handle != nullptr; }

    // The record lines that start with prefix.
    std::vector<std::string> Calls(const std::string& prefix = std::string()) const {
        std::vector<std::string> lines;
        auto calls = reinterpret_cast<PyrFakeCallsFn>(Platform::FindEntry(m_handle, PYRFAKE_CALLS));
        if (calls != nullptr) {
            // The lambda captures nothing, so it converts to the plain function pointer the export
            // takes, and the list travels through context.
            calls([](void* ctx, const char* line) { static_cast<std::vector<std::string>*>(ctx)->push_back(line); },
                  &lines);
        }
        std::vector<std::string> matching;
        for (const std::string& line : lines) {
            // An empty prefix keeps every line. "engine1" also matches "engine10#5 ...", so
            // "engine1#" selects one engine.
            if (line.compare(0, prefix.size(), prefix) == 0) matching.push_back(line);
        }
        return matching;
    }
    void Fail(const std::string& what) const {
        reinterpret_cast<PyrFakeFailFn>(Platform::FindEntry(m_handle, PYRFAKE_FAIL))(what.c_str());
    }
    void Set(const std::string& key, const std::string& value) const {
        reinterpret_cast<PyrFakeSetFn>(Platform::FindEntry(m_handle, PYRFAKE_SET))(key.c_str(), value.data(), value.size());
    }
    void Reset() const { reinterpret_cast<PyrFakeResetFn>(Platform::FindEntry(m_handle, PYRFAKE_RESET))(); }
    int Alive() const { return reinterpret_cast<PyrFakeAliveFn>(Platform::FindEntry(m_handle, PYRFAKE_ALIVE))(); }
    int MostAtOnce() const {
        return reinterpret_cast<PyrFakeMostAtOnceFn>(Platform::FindEntry(m_handle, PYRFAKE_MOST_AT_ONCE))();
    }

private:
    Platform::ModuleHandle m_handle;
};
