// The real engine library over libclamav, loaded with dlopen and called through the engine
// contract: initialisation from the shipped or a configured database, scans and their reports,
// the option ids and what they switch, and one engine in many threads.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PyrEngine.h"

namespace {

const std::string kLibrary = PYRCORE_SO;
const std::string kEngineFolder = std::filesystem::path(PYRCORE_SO).parent_path().string();

// The standard anti-virus test file, put together here so that this source is not one itself.
std::string TestFileText() {
    return std::string("X5O!P%@AP[4\\PZX54(P^)7CC)7}$") + "EICAR-STANDARD-ANTIVIRUS" + "-TEST-FILE!$H+H*";
}

CreateEngineObjectFn Export() {
    static void* handle = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle != nullptr ? reinterpret_cast<CreateEngineObjectFn>(dlsym(handle, kCreateEngineObjectName)) : nullptr;
}

// One engine from the factory, released at the end of the test.
class Engine {
public:
    Engine() {
        CreateEngineObjectFn create = Export();
        IEngineObject* factory = nullptr;
        if (create == nullptr || !create(&factory) || factory == nullptr) return;
        void* engine = nullptr;
        if (factory->QueryInterface(PyrEngine::kEngine2Id, &engine)) m_engine = static_cast<IEngine2*>(engine);
        factory->Release();
    }
    ~Engine() {
        if (m_engine != nullptr) m_engine->Release();
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    IEngine2* operator->() const { return m_engine; }
    explicit operator bool() const { return m_engine != nullptr; }

private:
    IEngine2* m_engine = nullptr;
};

// Records what the engine reports; the other operations answer as the module's callback does.
class Reports final : public ICallBack {
public:
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    bool QueryInterface(PyrEngine::InterfaceId, void**) override { return false; }
    int32_t Callback3(int32_t, int32_t, int32_t, int32_t) override { return -1; }
    int32_t Callback4(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override { return -1; }
    void Callback5(int32_t, int32_t) override {}
    int32_t Callback6(int32_t, int32_t) override { return -1; }
    void Callback7() override {}
    void Callback8(int32_t) override {}
    void ReportKillResult(int32_t) override {}
    void Callback10() override {}
    void Callback11() override {}
    int32_t report_find_virus(int32_t, int32_t, const char* name, uint32_t identifier, int32_t) override {
        std::lock_guard<std::mutex> guard(m_lock);
        names.push_back(name != nullptr ? name : "(null)");
        identifiers.push_back(identifier);
        return -1;
    }

    std::vector<std::string> names;
    std::vector<uint32_t> identifiers;

private:
    std::mutex m_lock;
};

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pyrcore-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::string path = m_path + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// A zip archive holding one stored (uncompressed) member.
std::string StoredZip(const std::string& name, const std::string& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    auto le = [](std::string& out, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    const uint32_t size = static_cast<uint32_t>(data.size());
    const uint32_t nameSize = static_cast<uint32_t>(name.size());
    std::string zip;
    le(zip, 0x04034b50, 4); le(zip, 10, 2); le(zip, 0, 2); le(zip, 0, 2); le(zip, 0, 2); le(zip, 0, 2);
    le(zip, crc, 4); le(zip, size, 4); le(zip, size, 4); le(zip, nameSize, 2); le(zip, 0, 2);
    zip += name + data;
    const uint32_t central = static_cast<uint32_t>(zip.size());
    le(zip, 0x02014b50, 4); le(zip, 20, 2); le(zip, 10, 2); le(zip, 0, 2); le(zip, 0, 2); le(zip, 0, 2); le(zip, 0, 2);
    le(zip, crc, 4); le(zip, size, 4); le(zip, size, 4); le(zip, nameSize, 2); le(zip, 0, 2); le(zip, 0, 2);
    le(zip, 0, 2); le(zip, 0, 2); le(zip, 0, 4); le(zip, 0, 4);
    zip += name;
    const uint32_t centralSize = static_cast<uint32_t>(zip.size()) - central;
    le(zip, 0x06054b50, 4); le(zip, 0, 2); le(zip, 0, 2); le(zip, 1, 2); le(zip, 1, 2);
    le(zip, centralSize, 4); le(zip, central, 4); le(zip, 0, 2);
    return zip;
}

EngineOption Option(uint32_t type, uint64_t value) {
    EngineOption option;
    std::memset(&option, 0, sizeof(option));
    option.type = type;
    for (int i = 0; i < 8; ++i) option.value[i] = static_cast<uint8_t>(value >> (8 * i));
    return option;
}

bool Switch(Engine& engine, int32_t id, bool on) {
    EngineOption option = Option(PyrEngine::kOptionBool, on ? 1 : 0);
    return engine->SetOption(id, &option);
}

}  // namespace

TEST(ClamEngine, TheFactoryMakesEnginesOnlyForTheEngineId) {
    CreateEngineObjectFn create = Export();
    ASSERT_NE(create, nullptr) << dlerror();
    EXPECT_FALSE(create(nullptr));
    IEngineObject* factory = nullptr;
    ASSERT_TRUE(create(&factory));
    void* out = &factory;
    PyrEngine::InterfaceId other = PyrEngine::kEngine2Id;
    other.data4[7] ^= 1;
    EXPECT_FALSE(factory->QueryInterface(other, &out));
    EXPECT_EQ(out, &factory);
    EXPECT_FALSE(factory->QueryInterface(PyrEngine::kEngine2Id, nullptr));
    EXPECT_EQ(factory->Release(), 0u);

    Engine engine;
    ASSERT_TRUE(engine);
    void* self = nullptr;
    EXPECT_TRUE(engine->QueryInterface(PyrEngine::kEngine2Id, &self));
    EXPECT_EQ(static_cast<IEngine2*>(self)->Release(), 1u) << "the query added a reference";
    EXPECT_FALSE(engine->QueryInterface(other, &self));
    EXPECT_FALSE(engine->Unused4());
    EXPECT_FALSE(engine->Unused6());
    EXPECT_FALSE(engine->Unused7());
    EXPECT_FALSE(engine->Unused8());
}

TEST(ClamEngine, InitNeedsADatabaseThatLoads) {
    TempFolder folder;
    std::string hdb = folder.Write("db/one.hdb", "44d88612fea8a8f36de82e1278abb02f:68:Vor.Test.Configured\n");
    folder.Write("empty/readme.txt", "no database here\n");
    folder.Write("broken/bad.ndb", "this is not a signature line\n");
    const struct {
        std::string folder;
        const char* configuration;
        bool ok;
    } cases[] = {
        {kEngineFolder, nullptr, true},           // the shipped signatures/
        {kEngineFolder, "", true},                // an empty configuration counts as none
        {folder.Path(), nullptr, false},          // no signatures/ in the folder
        {folder.Path(), hdb.c_str(), true},       // an absolute database file
        {folder.Path(), "db", true},              // a folder, relative to the engine folder
        {folder.Path(), "empty", false},          // a folder without a database
        {folder.Path(), "broken", false},         // a database that does not load
        {folder.Path(), "missing", false},
    };
    for (const auto& c : cases) {
        Engine engine;
        ASSERT_TRUE(engine);
        EXPECT_EQ(engine->Init(c.folder.c_str(), c.configuration), c.ok)
            << c.folder << " " << (c.configuration ? c.configuration : "(null)");
    }
    Engine engine;
    EXPECT_FALSE(engine->Init(nullptr, nullptr));
    ASSERT_TRUE(engine->Init(kEngineFolder.c_str(), nullptr));
    EXPECT_FALSE(engine->Init(kEngineFolder.c_str(), nullptr)) << "an engine is initialised once";
}

TEST(ClamEngine, ScansReportEveryDetectionByNameAndItsHash) {
    TempFolder folder;
    std::string sample = folder.Write("sample.com", TestFileText());
    std::string clean = folder.Write("clean.txt", "nothing to see here\n");
    // Two signatures of the same file: every match is reported, not just the first.
    folder.Write("db/hash.hdb", "44d88612fea8a8f36de82e1278abb02f:68:Vor.Test.ByHash\n");
    folder.Write("db/body.ndb", "Vor.Test.ByBody:0:*:" + Hex("ANTIVIRUS-TEST-FILE") + "\n");

    Engine shipped;
    ASSERT_TRUE(shipped->Init(kEngineFolder.c_str(), nullptr));
    Reports reports;
    EXPECT_TRUE(shipped->ScanFile(Wide(sample).c_str(), &reports));
    ASSERT_EQ(reports.names.size(), 1u);
    EXPECT_EQ(reports.names[0].rfind("Vor.Test.EICAR", 0), 0u) << reports.names[0];

    Engine configured;
    ASSERT_TRUE(configured->Init(folder.Path().c_str(), "db"));
    Reports both;
    EXPECT_TRUE(configured->ScanFile(Wide(sample).c_str(), &both));
    ASSERT_EQ(both.names.size(), 2u);
    EXPECT_NE(both.names[0], both.names[1]);
    EXPECT_NE(both.identifiers[0], both.identifiers[1]) << "different names, different identifiers";
    Reports again;
    configured->ScanFile(Wide(sample).c_str(), &again);
    EXPECT_EQ(again.identifiers, both.identifiers) << "the identifier depends on the name alone";

    Reports none;
    EXPECT_TRUE(shipped->ScanFile(Wide(clean).c_str(), &none)) << "a clean scan completed";
    EXPECT_FALSE(shipped->ScanFile(Wide(folder.Path() + "/missing").c_str(), &none)) << "a scan error";
    EXPECT_FALSE(shipped->ScanFile(Wide(sample).c_str(), nullptr));
    EXPECT_FALSE(shipped->ScanFile(nullptr, &none));
    EXPECT_TRUE(none.names.empty());

    Engine uninitialised;
    EXPECT_FALSE(uninitialised->ScanFile(Wide(sample).c_str(), &none));
}

TEST(ClamEngine, OptionsAreCheckedByIdAndType) {
    Engine engine;
    ASSERT_TRUE(engine->Init(kEngineFolder.c_str(), nullptr));
    const struct {
        int32_t id;
        uint32_t type;
        uint64_t value;
        bool ok;
    } cases[] = {
        {2, PyrEngine::kOptionUint32, 16, true},       {3, PyrEngine::kOptionUint32, 1000, true},
        {4, PyrEngine::kOptionUint64, 1ull << 30, true}, {2, PyrEngine::kOptionUint64, 16, false},
        {4, PyrEngine::kOptionUint32, 16, false},      {9, PyrEngine::kOptionBool, 1, true},
        {9, PyrEngine::kOptionUint32, 1, false},       {4, PyrEngine::kOptionUint64, ~0ull, false},
        {1, PyrEngine::kOptionBool, 1, false},         {17, PyrEngine::kOptionBool, 1, false},
        {0, PyrEngine::kOptionUint32, 1, false},       {-1, PyrEngine::kOptionBool, 1, false},
    };
    for (const auto& c : cases) {
        EngineOption option = Option(c.type, c.value);
        EXPECT_EQ(engine->SetOption(c.id, &option), c.ok) << c.id << " type " << c.type;
    }
    for (int32_t id = 5; id <= 16; ++id) {
        EXPECT_TRUE(Switch(engine, id, false)) << id;
        EXPECT_TRUE(Switch(engine, id, true)) << id;
    }
    EXPECT_FALSE(engine->SetOption(2, nullptr));
}

TEST(ClamEngine, SwitchesDecideWhatIsFound) {
    TempFolder folder;
    std::string archive = folder.Write("sample.zip", StoredZip("inner.com", TestFileText()));
    std::string unwanted = folder.Write("tool.bin", "header VOR-UNWANTED-TOOL-MARKER trailer");
    folder.Write("db/hash.hdb", "44d88612fea8a8f36de82e1278abb02f:68:Vor.Test.ByHash\n");
    folder.Write("db/pua.ndb", "PUA.Vor.Test.Tool:0:*:" + Hex("VOR-UNWANTED-TOOL-MARKER") + "\n");
    Engine engine;
    ASSERT_TRUE(engine->Init(folder.Path().c_str(), "db"));
    auto found = [&](const std::string& path) {
        Reports reports;
        EXPECT_TRUE(engine->ScanFile(Wide(path).c_str(), &reports)) << path;
        return reports.names.size();
    };
    // Archives are opened by default: the member's hash matches.
    EXPECT_EQ(found(archive), 1u);
    ASSERT_TRUE(Switch(engine, 5, false));
    EXPECT_EQ(found(archive), 0u) << "archives off";
    ASSERT_TRUE(Switch(engine, 5, true));
    EXPECT_EQ(found(archive), 1u) << "archives on again";
    // Potentially unwanted programs are off by default.
    EXPECT_EQ(found(unwanted), 0u);
    ASSERT_TRUE(Switch(engine, 13, true));
    EXPECT_EQ(found(unwanted), 1u) << "unwanted programs on";
}

TEST(ClamEngine, OneEngineScansInManyThreadsWhileOptionsChange) {
    TempFolder folder;
    std::string sample = folder.Write("sample.com", TestFileText());
    Engine engine;
    ASSERT_TRUE(engine->Init(kEngineFolder.c_str(), nullptr));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 40; ++i) {
                Reports reports;
                if (!engine->ScanFile(Wide(sample).c_str(), &reports) || reports.names.size() != 1) ++wrong;
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < 200; ++i) {
            EngineOption option = Option(PyrEngine::kOptionUint32, 10 + i % 5);
            if (!engine->SetOption(2, &option) || !Switch(engine, 10, i % 2 == 0)) ++wrong;
        }
    });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
