// Unit-test access to a variant of the base-library double loaded into the test process.
#pragma once

#include <string>
#include <vector>

#include "HvFakeApi.h"
#include "Platform.h"

class FakeLibrary {
public:
    // Opens the double for inspection with a reference of the test's own.
    explicit FakeLibrary(const char* path) : m_handle(Platform::LoadModuleA(path)) {}
    ~FakeLibrary() { Close(); }
    FakeLibrary(const FakeLibrary&) = delete;
    FakeLibrary& operator=(const FakeLibrary&) = delete;

    bool IsOpen() const { return m_handle != nullptr; }
    void Close() {
        if (m_handle != nullptr) Platform::FreeModule(m_handle);
        m_handle = nullptr;
    }

    std::vector<std::string> Calls() const {
        std::vector<std::string> lines;
        auto calls = reinterpret_cast<HvFakeCallsFn>(Platform::FindEntry(m_handle, HVFAKE_CALLS));
        if (calls != nullptr) {
            calls([](void* ctx, const char* line) { static_cast<std::vector<std::string>*>(ctx)->push_back(line); },
                  &lines);
        }
        return lines;
    }
    void Fail(const char* what) const {
        reinterpret_cast<HvFakeFailFn>(Platform::FindEntry(m_handle, HVFAKE_FAIL))(what);
    }
    void Set(const std::string& key, const std::string& value) const {
        reinterpret_cast<HvFakeSetFn>(Platform::FindEntry(m_handle, HVFAKE_SET))(key.c_str(), value.data(), value.size());
    }
    // The record lines that start with prefix.
    std::vector<std::string> Calls(const std::string& prefix) const {
        std::vector<std::string> matching;
        for (const std::string& line : Calls()) {
            if (line.compare(0, prefix.size(), prefix) == 0) matching.push_back(line);
        }
        return matching;
    }
    void Reset() const { reinterpret_cast<HvFakeResetFn>(Platform::FindEntry(m_handle, HVFAKE_RESET))(); }

    // Whether the library at path is loaded in the process, without loading it.
    static bool Loaded(const char* path) { return Platform::FindLoadedModuleA(path) != nullptr; }

private:
    Platform::ModuleHandle m_handle;
};
