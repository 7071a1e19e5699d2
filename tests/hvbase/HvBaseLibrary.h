// What the tests of the real base library share: the library itself, loaded the way the
// module loads it (dlopen, then the exported entry points), an output buffer of our own, and a
// temporary folder that goes away with the test.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "ExportBuffer.h"
#include "HvBaseExports.h"
#include "HvBaseObjects.h"

#include "../support/ScopedEnv.h"

namespace HvBaseTest {

// The library stays loaded for the whole test process, as it does under the module.
class Library {
public:
    static Library& Instance() {
        static Library library;
        return library;
    }

    HvBase::CreateObjectFn create = nullptr;
    HvBase::ReleaseObjectFn release = nullptr;

private:
    Library() {
        void* handle = dlopen(HVBASE_SO, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return;
        create = reinterpret_cast<HvBase::CreateObjectFn>(dlsym(handle, HvBase::kCreateObjectName));
        release = reinterpret_cast<HvBase::ReleaseObjectFn>(dlsym(handle, HvBase::kReleaseObjectName));
    }
};

// One object of the library, given back when the test is done with it.
template <class Iface>
class Object {
public:
    explicit Object(const char* id, void* extra = nullptr) : m_id(id) {
        Library& library = Library::Instance();
        void* object = nullptr;
        if (library.create != nullptr && library.release != nullptr &&
            library.create(id, &object, extra)) {
            m_object = static_cast<Iface*>(object);
        }
    }
    ~Object() {
        if (m_object != nullptr) Library::Instance().release(m_id.c_str(), m_object);
    }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    Iface* get() const { return m_object; }
    Iface* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    std::string m_id;
    Iface* m_object = nullptr;
};

// The buffer the library fills: it keeps what it was given and how often.
class TestOutputData final : public ExportBuffer::HvOutputData {
public:
    TestOutputData() = default;
    ~TestOutputData() = default;

    VOR_DESTRUCTOR_SLOT_IMPL(TestOutputData)

    void SetData(const void* data, int32_t size) override {
        ++setCalls;
        if (data == nullptr || size <= 0) return;
        bytes.assign(static_cast<const char*>(data), static_cast<size_t>(size));
    }
    void* GetData(uint32_t* size) override {
        if (size != nullptr) *size = static_cast<uint32_t>(bytes.size());
        return bytes.data();
    }
    int32_t Check() override { return 0; }

    // The content read as wide characters; the byte count must be a whole number of them.
    std::wstring Wide() const {
        EXPECT_EQ(bytes.size() % sizeof(wchar_t), 0u);
        std::wstring wide(bytes.size() / sizeof(wchar_t), L'\0');
        if (!wide.empty()) std::memcpy(&wide[0], bytes.data(), wide.size() * sizeof(wchar_t));
        return wide;
    }

    std::string bytes;
    int setCalls = 0;
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "hvbase-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder, ending in '/'.
    std::string Path() const { return m_path + "/"; }

private:
    std::string m_path;
};

// A wide text in which each byte >= 0x80 of raw stands for itself the way the library maps
// bytes that are not UTF-8 (U+DC00 + byte); for texts of ASCII and such bytes only.
inline std::wstring EscapedWide(const std::string& raw) {
    std::wstring wide;
    for (unsigned char c : raw) wide.push_back(c < 0x80 ? static_cast<wchar_t>(c) : static_cast<wchar_t>(0xDC00 + c));
    return wide;
}

using ScopedEnv = ::ScopedEnv;

// The list the library fills, keeping every pushed value as it came.
class TestOutputVec final : public ExportBuffer::HvOutputVec<wchar_t> {
public:
    ~TestOutputVec() {
        for (wchar_t* value : values) delete[] value;
    }
    VOR_DESTRUCTOR_SLOT_IMPL(TestOutputVec)
    bool IsType(int32_t type) override { return type == 1; }
    void PushValue(const wchar_t* value) override { PushArray(value, 1); }
    void PushArray(const wchar_t* text, uint32_t count) override {
        wchar_t* copy = new wchar_t[count + 1]();
        for (uint32_t i = 0; i < count; ++i) copy[i] = text[i];
        values.push_back(copy);
    }
    std::vector<wchar_t*>& GetVector() override { return values; }

    // The values as wide strings, in push order.
    std::vector<std::wstring> Texts() const {
        std::vector<std::wstring> texts;
        for (const wchar_t* value : values) texts.emplace_back(value);
        return texts;
    }

    std::vector<wchar_t*> values;
};

}  // namespace HvBaseTest
