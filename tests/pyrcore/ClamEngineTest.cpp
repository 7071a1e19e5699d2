// The real engine library over libclamav, loaded with dlopen and called through the engine
// contract: initialisation from the shipped, a configured or a set database, scans and their
// reports, files beyond a limit, the option ids and what they switch, and one engine in many
// threads.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PyrEngine.h"
#include "../support/ScopedEnv.h"
#include "../support/StressRounds.h"
#ifdef VOR_ALLOCATION_FAULTS
#include "../support/AllocationLimit.h"
#endif

// Every folder listing the library makes goes through fdopendir (the test is linked so that
// this one is found first): a descriptor it is handed without close-on-exec is counted, since
// a program another thread starts meanwhile would inherit it.
std::atomic<int> g_listings{0};
std::atomic<int> g_inheritableListings{0};

extern "C" DIR* fdopendir(int fd) {
    using Fn = DIR* (*)(int);
    static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "fdopendir"));
    const int flags = fcntl(fd, F_GETFD);
    ++g_listings;
    if (flags >= 0 && (flags & FD_CLOEXEC) == 0) ++g_inheritableListings;
    return real(fd);
}

namespace {

// The build passes the path of the library under test in PYRCORE_SO. The folder that holds it also
// serves as the engine folder, where Init finds the shipped signatures/ when no other database is
// named.
const std::string kLibrary = PYRCORE_SO;
const std::string kEngineFolder = std::filesystem::path(PYRCORE_SO).parent_path().string();

// The standard anti-virus test file, put together here so that this source is not one itself.
std::string TestFileText() {
    // The pieces join to 68 bytes, the size that the .hdb lines below state next to the file's
    // MD5. A single changed byte would make those hash signatures miss.
    return std::string("X5O!P%@AP[4\\PZX54(P^)7CC)7}$") + "EICAR-STANDARD-ANTIVIRUS" + "-TEST-FILE!$H+H*";
}

// A null handle gives a null function, which Engine takes as "no engine", so a library that fails
// to load shows up as a failed assertion and not as a crash.
CreateEngineObjectFn ExportOf(void* handle) {
    return handle != nullptr ? reinterpret_cast<CreateEngineObjectFn>(dlsym(handle, kCreateEngineObjectName)) : nullptr;
}

CreateEngineObjectFn Export() {
    // Opened on the first call and kept open for the life of the process, because engines run code
    // from it. RTLD_LOCAL keeps its symbols apart from those of the copy that a later test loads.
    static void* handle = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    return ExportOf(handle);
}

// One engine from the factory (of the build's library unless told), released at the end.
class Engine {
public:
    // Goes from the export to the factory and from there to the engine. Any step that fails leaves
    // m_engine null, which operator bool reports. The default argument is evaluated at each call,
    // but the library is opened just once.
    explicit Engine(CreateEngineObjectFn create = Export()) {
        IEngineObject* factory = nullptr;
        if (create == nullptr || !create(&factory) || factory == nullptr) return;
        void* engine = nullptr;
        if (factory->QueryInterface(PyrEngine::kEngine2Id, &engine)) m_engine = static_cast<IEngine2*>(engine);
        // The factory is needed only for the query, so it is released whether or not that gave an
        // engine; the engine carries a reference of its own.
        factory->Release();
    }
    ~Engine() {
        if (m_engine != nullptr) m_engine->Release();
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    // Does not check for null: a test that is not sure of its engine asks operator bool first.
    IEngine2* operator->() const { return m_engine; }
    explicit operator bool() const { return m_engine != nullptr; }

private:
    IEngine2* m_engine = nullptr;
};

// Records what the engine reports; the other operations answer as the module's callback does.
class Reports final : public ICallBack {
public:
    // The count is fixed, since these objects live on a test's stack and no release may delete
    // them.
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
        // Both lists grow under one lock, so names[i] and identifiers[i] belong to the same
        // detection even if reports come from several threads. The tests read them without the
        // lock once the scan has returned.
        std::lock_guard<std::mutex> guard(m_lock);
        // A std::string cannot be built from null, so a missing name is recorded as visible text.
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
        // mkdtemp replaces the X characters in place, hence the writable buffer. On failure m_path
        // stays empty, and the destructor then removes nothing.
        if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::string path = m_path + "/" + name;
        // Makes the folders in between, so that a name such as "db/one.hdb" works without further
        // preparation.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before the path goes to the engine.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // A sparse file of size bytes holding bytes at offset: no disk is filled.
    std::string Sparse(const std::string& name, uint64_t size, uint64_t offset, const std::string& bytes) const {
        std::string path = m_path + "/" + name;
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        // Writing past the end leaves a hole that reads as zeros, and ftruncate then extends the
        // file to its full size. The large file thus has its text at 120 MiB and ends at 150 MiB.
        // The offset plus the text must fit in size, or the text would be cut off.
        EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)), static_cast<ssize_t>(bytes.size()));
        EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
        close(fd);
        return path;
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

using Env = ScopedEnv;

// Init on a thread of its own, so that an open that blocks fails the test instead of hanging
// it; the FIFOs that hold the engine are then opened until it goes on.
bool InitWithin(Engine& engine, const std::string& folder, const char* configuration,
                const std::vector<std::string>& fifos) {
    // The lambda holds references to the caller's objects, so neither way out of this function may
    // leave the thread running: one takes a finished result, the other loops until Init is done.
    auto done = std::async(std::launch::async, [&] { return engine->Init(folder.c_str(), configuration); });
    if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return done.get();
    ADD_FAILURE() << "Init blocked on a special file";
    // Opened for reading and writing, a FIFO wakes a blocked reader, who then reads its end.
    while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        // Every FIFO is opened in each pass, because an Init freed from one may go on to block on
        // the next.
        for (const std::string& fifo : fifos) {
            int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
            if (fd >= 0) close(fd);
        }
    }
    // The result is dropped: an Init that had to be freed counts as failed whatever it answered.
    done.get();
    return false;
}

// Widens character by character without decoding, which is right for ASCII paths only.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // Unsigned, so that a byte from 0x80 up gives an index from 0 to 15 and not a negative one.
    // "A" is 0x41 and becomes "41", the form in which .ndb signatures hold their bytes.
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// A zip archive holding stored (uncompressed) members, each a name and its data.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& members) {
    auto le = [](std::string& out, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    std::string zip;
    std::string directory;
    for (const auto& member : members) {
        const std::string& name = member.first;
        const std::string& data = member.second;
        uint32_t crc = 0xFFFFFFFFu;
        for (unsigned char c : data) {
            crc ^= c;
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        crc = ~crc;
        const uint32_t size = static_cast<uint32_t>(data.size());
        const uint32_t nameSize = static_cast<uint32_t>(name.size());
        const uint32_t offset = static_cast<uint32_t>(zip.size());
        le(zip, 0x04034b50, 4); le(zip, 10, 2); le(zip, 0, 2); le(zip, 0, 2); le(zip, 0, 2); le(zip, 0, 2);
        le(zip, crc, 4); le(zip, size, 4); le(zip, size, 4); le(zip, nameSize, 2); le(zip, 0, 2);
        zip += name + data;
        le(directory, 0x02014b50, 4); le(directory, 20, 2); le(directory, 10, 2); le(directory, 0, 2);
        le(directory, 0, 2); le(directory, 0, 2); le(directory, 0, 2);
        le(directory, crc, 4); le(directory, size, 4); le(directory, size, 4); le(directory, nameSize, 2);
        le(directory, 0, 2); le(directory, 0, 2); le(directory, 0, 2); le(directory, 0, 2); le(directory, 0, 4);
        le(directory, offset, 4);
        directory += name;
    }
    const uint32_t central = static_cast<uint32_t>(zip.size());
    zip += directory;
    const uint32_t count = static_cast<uint32_t>(members.size());
    le(zip, 0x06054b50, 4); le(zip, 0, 2); le(zip, 0, 2); le(zip, count, 2); le(zip, count, 2);
    le(zip, static_cast<uint32_t>(directory.size()), 4); le(zip, central, 4); le(zip, 0, 2);
    return zip;
}

std::string StoredZip(const std::string& name, const std::string& data) { return StoredZip({{name, data}}); }

EngineOption Option(uint32_t type, uint64_t value) {
    EngineOption option;
    std::memset(&option, 0, sizeof(option));
    option.type = type;
    // All eight bytes are filled, low byte first, whatever the type says, so a narrower value sits
    // in the leading bytes. 1 MiB, 0x100000, puts 0x10 in value[2] and zeros elsewhere.
    for (int i = 0; i < 8; ++i) option.value[i] = static_cast<uint8_t>(value >> (8 * i));
    return option;
}

// The names of the engine folders in folder (every entry named as one), sorted.
std::vector<std::string> EngineFolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("libpyrcore-", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Returns what SetOption answered, so a caller can check that the id was accepted as a switch.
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
    // Starts with a known address instead of null, so that the check below can tell an untouched
    // pointer from one that was cleared.
    void* out = &factory;
    PyrEngine::InterfaceId other = PyrEngine::kEngine2Id;
    // One flipped bit in the last byte: a comparison that stopped short of the whole id would
    // accept it.
    other.data4[7] ^= 1;
    EXPECT_FALSE(factory->QueryInterface(other, &out));
    EXPECT_EQ(out, &factory);
    EXPECT_FALSE(factory->QueryInterface(PyrEngine::kEngine2Id, nullptr));
    // Zero shows that the refused queries left no reference behind.
    EXPECT_EQ(factory->Release(), 0u);

    Engine engine;
    ASSERT_TRUE(engine);
    void* self = nullptr;
    EXPECT_TRUE(engine->QueryInterface(PyrEngine::kEngine2Id, &self));
    // Gives back the reference the query added. The one that remains is the wrapper's, which its
    // destructor releases.
    EXPECT_EQ(static_cast<IEngine2*>(self)->Release(), 1u) << "the query added a reference";
    EXPECT_FALSE(engine->QueryInterface(other, &self));
    EXPECT_FALSE(engine->Unused4());
    EXPECT_FALSE(engine->Unused6());
    EXPECT_FALSE(engine->Unused7());
    EXPECT_FALSE(engine->Unused8());
}

TEST(ClamEngine, InitNeedsADatabaseThatLoads) {
    TempFolder folder;
    // An .hdb line holds MD5, size and name, here those of the test file.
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
        // A new engine for each case, as one that has been initialised refuses a second Init.
        Engine engine;
        ASSERT_TRUE(engine);
        EXPECT_EQ(engine->Init(c.folder.c_str(), c.configuration), c.ok)
            << c.folder << " " << (c.configuration ? c.configuration : "(null)");
    }
    Engine engine;
    // A refused call does not use the engine up: the same one is initialised on the next line.
    EXPECT_FALSE(engine->Init(nullptr, nullptr));
    ASSERT_TRUE(engine->Init(kEngineFolder.c_str(), nullptr));
    EXPECT_FALSE(engine->Init(kEngineFolder.c_str(), nullptr)) << "an engine is initialised once";
}

// Every database file of a folder must load and give signatures; what is no database is left
// alone, and what is no regular file is never opened.
TEST(ClamEngine, EveryDatabaseOfAFolderCountsAndSpecialFilesAreSkipped) {
    TempFolder folder;
    const std::string hash = "44d88612fea8a8f36de82e1278abb02f:68:Vor.Test.Folder\n";
    const std::string goodRule = "rule vor_good { strings: $a = \"VOR-YARA-MARKER\" condition: $a }\n";
    const std::string badRule = "rule vor_broken { strings: $a = \"x\" condition: $a and and }\n";
    auto fifo = [&](const std::string& path) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
        return path;
    };
    // Every FIFO made here is also handed to InitWithin, which needs the paths to free an Init
    // that blocks on one.
    std::vector<std::string> fifos;
    folder.Write("good/a.hdb", hash);
    folder.Write("good/rules.yar", goodRule);
    // An ignore list adds no signature of its own, and the name in it matches none in this folder;
    // its presence must not make the folder fail.
    folder.Write("good/local.ign2", "Vor.Test.Other\n");
    folder.Write("good/readme.txt", "not a database\n");
    folder.Write("good/freshclam.dat", "not a database either\n");
    folder.Write("yara/a.hdb", hash);
    folder.Write("yara/broken.yar", badRule);
    folder.Write("yara2/a.hdb", hash);
    // The good rule comes first, so one rule that compiles does not make up for one that does not.
    folder.Write("yara2/mixed.yar", goodRule + badRule);
    folder.Write("empty/a.hdb", hash);
    folder.Write("empty/comments.ndb", "# nothing but a comment\n");
    folder.Write("pipe/a.hdb", hash);
    fifos.push_back(fifo(folder.Path() + "/pipe/b.ndb"));
    fifos.push_back(fifo(folder.Path() + "/onlypipe/b.ndb"));
    fifos.push_back(fifo(folder.Path() + "/single.hdb"));
    const struct {
        const char* configuration;
        bool ok;
    } cases[] = {
        {"good", true},       // a rule file, an ignore list and files that are no database
        {"yara", false},      // a rule file without one rule that compiles
        {"yara2", false},     // a rule file with a rule that does not compile
        {"empty", false},     // a database without a signature
        {"pipe", true},       // a FIFO beside a database: skipped, never opened
        {"onlypipe", false},  // nothing but a FIFO: no database
        {"single.hdb", false},  // a FIFO named as the database itself
    };
    for (const auto& c : cases) {
        Engine engine;
        ASSERT_TRUE(engine);
        EXPECT_EQ(InitWithin(engine, folder.Path(), c.configuration, fifos), c.ok) << c.configuration;
    }
}

// Without a configuration the databases come from VORSCAN_SIGNATURES, else from libpyrcore.conf
// beside the library, else from signatures/ in the engine folder.
TEST(ClamEngine, TheDatabaseFolderIsASetting) {
    TempFolder folder;
    std::string sample = folder.Write("sample.com", TestFileText());
    // The same hash stands in five folders under five names, so the name a scan reports tells
    // which folder the engine loaded.
    folder.Write("lib/db/conf.hdb", "44d88612fea8a8f36de82e1278abb02f:68:Vor.Test.FromConf\n");
    folder.Write("envdb/env.hdb", "44d88612fea8a8f36de82e1278abb02f:68:Vor.Test.FromEnv\n");
    folder.Write("lib/reldb/rel.hdb", "44d88612fea8a8f36de82e1278abb02f:68:Vor.Test.Relative\n");
    folder.Write("engine/signatures/own.hdb", "44d88612fea8a8f36de82e1278abb02f:68:Vor.Test.Default\n");
    folder.Write("cfg/cfg.hdb", "44d88612fea8a8f36de82e1278abb02f:68:Vor.Test.Configured\n");
    {
        // The test runs on a copy of the library, so that a libpyrcore.conf can be put beside it
        // without touching the build's folder.
        std::ifstream in(kLibrary, std::ios::binary);
        std::ofstream(folder.Path() + "/lib/libpyrcore.so", std::ios::binary) << in.rdbuf();
    }
    // Another file to the loader, so it is mapped as a library of its own whose folder is lib/.
    void* copy = dlopen((folder.Path() + "/lib/libpyrcore.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(copy, nullptr) << dlerror();
    const std::string engineFolder = folder.Path() + "/engine";
    const std::string envFolder = folder.Path() + "/envdb";
    // Makes a new engine on each call, so the settings are looked up afresh. The two texts in
    // brackets keep an Init that failed apart from a scan that found nothing.
    auto found = [&](const char* configuration) {
        Engine engine(ExportOf(copy));
        if (!engine || !engine->Init(engineFolder.c_str(), configuration)) return std::string("(no engine)");
        Reports reports;
        engine->ScanFile(Wide(sample).c_str(), &reports);
        return reports.names.empty() ? std::string("(nothing)") : reports.names[0];
    };
    // libclamav adds ".UNOFFICIAL" to the names of signatures from unsigned databases. Without
    // that ending find() gives npos, and substr returns the whole name.
    auto signature = [](const std::string& name) { return name.substr(0, name.find(".UNOFFICIAL")); };
    {
        Env env("VORSCAN_SIGNATURES", nullptr);
        EXPECT_EQ(signature(found(nullptr)), "Vor.Test.Default") << "no setting: signatures/ of the engine folder";
        // Written only after the check of the default, which it would override. It stays for the
        // blocks below, so these also show what wins over the file.
        std::ofstream(folder.Path() + "/lib/libpyrcore.conf") << "# the databases\nsignatures = db\n";
        EXPECT_EQ(signature(found(nullptr)), "Vor.Test.FromConf") << "relative to the library's folder";
        EXPECT_EQ(signature(found("../cfg")), "Vor.Test.Configured") << "a configuration wins";
    }
    {
        Env env("VORSCAN_SIGNATURES", envFolder.c_str());
        EXPECT_EQ(signature(found(nullptr)), "Vor.Test.FromEnv") << "the variable wins over the file";
    }
    {
        // A relative value counts from the library's folder, and lib/reldb is the only folder of
        // that name here.
        Env env("VORSCAN_SIGNATURES", "reldb");
        EXPECT_EQ(signature(found(nullptr)), "Vor.Test.Relative");
    }
    {
        Env env("VORSCAN_SIGNATURES", (folder.Path() + "/missing").c_str());
        // Both the file beside the library and signatures/ would give a working database at this
        // point, yet neither is used.
        EXPECT_EQ(found(nullptr), "(no engine)") << "a set folder that is not there is no fallback";
    }
    {
        Env env("VORSCAN_SIGNATURES", "");
        EXPECT_EQ(signature(found(nullptr)), "Vor.Test.FromConf") << "set but empty counts as not set";
    }
}

// A file libclamav does not read whole is never clean: the scan did not complete.
TEST(ClamEngine, AFileBeyondALimitIsNotPassedAsClean) {
    TempFolder folder;
    // An .ndb line holds name, target type, offset and bytes in hex; 0 is any type of file and *
    // any offset. The MD5 of a padded file differs from that of the test file, so only a signature
    // of the content can match here.
    folder.Write("db/body.ndb", "Vor.Test.ByBody:0:*:" + Hex("ANTIVIRUS-TEST-FILE") + "\n");
    constexpr uint64_t kMiB = 1024 * 1024;
    // Past the start, beyond libclamav's default file-size limit of 100 MB.
    std::string large = folder.Sparse("large.bin", 150 * kMiB, 120 * kMiB, TestFileText());
    // Beyond the largest file libclamav scans at all.
    std::string huge = folder.Sparse("huge.bin", 3072 * kMiB, 2500 * kMiB, TestFileText());
    std::string small = folder.Sparse("small.bin", 3 * kMiB, 2 * kMiB, TestFileText());
    // In the 3 MiB file the text lies at 2 MiB: a limit of 1 MiB does not reach it, so nothing is
    // found and the scan must return false, while a limit of 4 MiB covers the whole file and finds
    // it.
    const struct {
        const char* what;
        const std::string& path;
        uint64_t scanSize;  // 0: not set
        bool heuristics;
        bool ok;
        bool found;
    } cases[] = {
        {"150 MiB, default limits", large, 0, true, true, true},
        {"150 MiB, 2^31 bytes", large, 1ull << 31, true, true, true},
        {"150 MiB, 100 MiB", large, 100 * kMiB, true, false, false},
        {"3 MiB, 1 MiB", small, kMiB, true, false, false},
        {"3 MiB, 1 MiB, heuristic alerts off", small, kMiB, false, false, false},
        {"3 MiB, 4 MiB", small, 4 * kMiB, true, true, true},
        {"3 GiB, 2^40 bytes", huge, 1ull << 40, true, false, false},
        {"3 GiB, default limits", huge, 0, true, false, false},
    };
    for (const auto& c : cases) {
        Engine engine;
        ASSERT_TRUE(engine->Init(folder.Path().c_str(), "db"));
        if (c.scanSize != 0) {
            EngineOption option = Option(PyrEngine::kOptionUint64, c.scanSize);
            ASSERT_TRUE(engine->SetOption(4, &option)) << c.what;
        }
        // Set in every case, as the outcome must not hang on libclamav's alerts: with these off,
        // the scan of a file cut short still has to fail.
        ASSERT_TRUE(Switch(engine, 12, c.heuristics));
        Reports reports;
        EXPECT_EQ(engine->ScanFile(Wide(c.path).c_str(), &reports), c.ok) << c.what;
        EXPECT_EQ(!reports.names.empty(), c.found) << c.what;
        // rfind from position 0 tests for a prefix, which allows for the ending libclamav adds. It
        // also makes sure that no alert about a limit is passed on as a detection.
        for (const std::string& name : reports.names) EXPECT_EQ(name.rfind("Vor.Test.ByBody", 0), 0u) << c.what;
    }
    // A member deeper than the recursion limit is unread too: what the outer layers showed is
    // reported, and the scan still did not complete.
    std::string nested = folder.Write("nested.zip", StoredZip("inner.zip", StoredZip("inner.com", TestFileText())));
    // Option 2 is the recursion limit; 16 reaches the innermost member and 1 does not. Both find
    // something because the members are stored uncompressed, so the signature's bytes are readable
    // in the outer archive already.
    const struct {
        int32_t id;
        uint32_t value;
        bool ok;
        bool found;
    } containers[] = {{2, 16, true, true}, {2, 1, false, true}};
    for (const auto& c : containers) {
        Engine engine;
        ASSERT_TRUE(engine->Init(folder.Path().c_str(), "db"));
        EngineOption option = Option(PyrEngine::kOptionUint32, c.value);
        ASSERT_TRUE(engine->SetOption(c.id, &option));
        Reports reports;
        EXPECT_EQ(engine->ScanFile(Wide(nested).c_str(), &reports), c.ok) << c.id << " = " << c.value;
        EXPECT_EQ(!reports.names.empty(), c.found) << c.id << " = " << c.value;
    }
    // The limit set before the engine exists holds once it is made.
    Engine early;
    EngineOption option = Option(PyrEngine::kOptionUint64, kMiB);
    ASSERT_TRUE(early->SetOption(4, &option));
    ASSERT_TRUE(early->Init(folder.Path().c_str(), "db"));
    Reports reports;
    // The text lies at 2 MiB, so a false here shows that the 1 MiB set before Init was not lost.
    EXPECT_FALSE(early->ScanFile(Wide(small).c_str(), &reports));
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
    // The size is asserted before names[0] is read, as an empty list has no first element.
    ASSERT_EQ(reports.names.size(), 1u);
    EXPECT_EQ(reports.names[0].rfind("Vor.Test.EICAR", 0), 0u) << reports.names[0];

    Engine configured;
    ASSERT_TRUE(configured->Init(folder.Path().c_str(), "db"));
    Reports both;
    EXPECT_TRUE(configured->ScanFile(Wide(sample).c_str(), &both));
    // Both the hash and the body signature fit this file, so a scan that stopped at the first
    // match would give one name.
    ASSERT_EQ(both.names.size(), 2u);
    EXPECT_NE(both.names[0], both.names[1]);
    EXPECT_NE(both.identifiers[0], both.identifiers[1]) << "different names, different identifiers";
    Reports again;
    configured->ScanFile(Wide(sample).c_str(), &again);
    // Compares whole lists, so the order of the reports has to repeat as well.
    EXPECT_EQ(again.identifiers, both.identifiers) << "the identifier depends on the name alone";

    // Shared by the calls that follow, so the single check for emptiness covers the clean scan and
    // the failed ones together.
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
    // Ids 2 and 3 take a 32-bit number, 4 a 64-bit one and 5 to 16 a switch; other ids are
    // refused. The type has to match exactly: 16 would fit option 4, but not when it comes as a
    // 32-bit number. Option 4 also has an upper bound, which the largest 64-bit value exceeds.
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
    // Each switch is turned off and then on, since an id might be accepted in one direction only.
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
    // A hash covers a file as a whole, so it matches only when the member has been taken out of
    // the archive. A body signature would match the stored bytes even with archives off.
    folder.Write("db/hash.hdb", "44d88612fea8a8f36de82e1278abb02f:68:Vor.Test.ByHash\n");
    // The PUA prefix of the name is what marks the signature as one for unwanted programs.
    folder.Write("db/pua.ndb", "PUA.Vor.Test.Tool:0:*:" + Hex("VOR-UNWANTED-TOOL-MARKER") + "\n");
    Engine engine;
    ASSERT_TRUE(engine->Init(folder.Path().c_str(), "db"));
    // Uses the one engine throughout, so each switch has to take effect at the next scan without
    // another Init. A scan that finds nothing must still complete.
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
    // Initialised before any thread starts; from then on all nine threads share it.
    Engine engine;
    ASSERT_TRUE(engine->Init(kEngineFolder.c_str(), nullptr));
    // Counts the failures of all threads, so that one check after the join settles the test.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 40; ++i) {
                // One per scan, so that the reports of other threads do not enter the count.
                Reports reports;
                if (!engine->ScanFile(Wide(sample).c_str(), &reports) || reports.names.size() != 1) ++wrong;
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < 200; ++i) {
            // Runs through the limits 10 to 14. The sample is a plain file without layers, so each
            // scan has to give exactly one detection whichever value is in force.
            EngineOption option = Option(PyrEngine::kOptionUint32, 10 + i % 5);
            if (!engine->SetOption(2, &option) || !Switch(engine, 10, i % 2 == 0)) ++wrong;
        }
    });
    // The threads hold references to the locals above, so all of them must end before the test
    // returns.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// One signature that matches twice in one file (here in two members of an archive) is one
// finding; different names of one file all stay, in the engine's order; the same name in two
// files is a finding of each.
TEST(ClamEngine, ANameIsReportedOncePerFileAndDifferentNamesStay) {
    TempFolder folder;
    folder.Write("db/body.ndb", "Vor.Test.ByBody:0:*:" + Hex("ANTIVIRUS-TEST-FILE") + "\n");
    folder.Write("db/hash.hdb", "44d88612fea8a8f36de82e1278abb02f:68:Vor.Test.ByHash\n");
    std::string twice = folder.Write("twice.zip", StoredZip({{"a.com", TestFileText()}, {"b.com", TestFileText()}}));
    std::string sample = folder.Write("sample.com", TestFileText());
    Engine engine;
    ASSERT_TRUE(engine->Init(folder.Path().c_str(), "db"));
    auto names = [](const Reports& reports) {
        std::vector<std::string> out;
        for (const std::string& name : reports.names) out.push_back(name.substr(0, name.find(".UNOFFICIAL")));
        return out;
    };
    Reports archive;
    EXPECT_TRUE(engine->ScanFile(Wide(twice).c_str(), &archive));
    EXPECT_EQ(names(archive), (std::vector<std::string>{"Vor.Test.ByBody", "Vor.Test.ByHash"}))
        << "each name once, in the order of the first match (the body first: it is seen in the archive itself)";
    Reports two;
    EXPECT_TRUE(engine->ScanFile(Wide(sample).c_str(), &two));
    EXPECT_TRUE(engine->ScanFile(Wide(sample).c_str(), &two));
    EXPECT_EQ(names(two).size(), 4u) << "a name is one per file, not one per callback";
}

// Files swapped while many threads scan them: every regular file here holds the test file, so
// every answer must be a finding or a failure. A FIFO, a folder or a link to either that stands
// at the path when the engine opens it fails the scan; it is never waited on, and never read
// as an empty, clean file.
TEST(ClamEngine, FilesSwappedDuringAParallelScanAreFoundOrFailNeverCleanNeverWaitedOn) {
    TempFolder folder;
    const std::string root = folder.Path();
    constexpr int kFiles = 3000;
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) paths.push_back(folder.Write("scan/f" + std::to_string(i) + ".com", TestFileText()));
    ASSERT_EQ(mkfifo((root + "/pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((root + "/dir").c_str(), 0700), 0);
    Engine engine;
    ASSERT_TRUE(engine->Init(kEngineFolder.c_str(), nullptr));

    // Every fifth file stays as it is; the others become a FIFO, a folder, a link to the FIFO
    // or a link to the folder, each put in place by a rename over the file (a folder by a
    // removal first: a rename cannot put one over a file).
    std::atomic<bool> stop{false};
    std::atomic<int> swapped{0};
    std::vector<std::string> fifos{root + "/pipe"};
    for (int i = 0; i < kFiles; i += 5) fifos.push_back(paths[i]);
    std::thread racer([&] {
        for (int i = 0; i < kFiles && !stop; ++i) {
            const std::string temp = root + "/swap";
            const std::string& path = paths[i];
            switch (i % 5) {
                case 0: if (mkfifo(temp.c_str(), 0600) == 0 && rename(temp.c_str(), path.c_str()) == 0) ++swapped; break;
                case 1: if (mkdir(temp.c_str(), 0700) == 0 && unlink(path.c_str()) == 0 && rename(temp.c_str(), path.c_str()) == 0) ++swapped; break;
                case 2: if (symlink((root + "/pipe").c_str(), temp.c_str()) == 0 && rename(temp.c_str(), path.c_str()) == 0) ++swapped; break;
                case 3: if (symlink((root + "/dir").c_str(), temp.c_str()) == 0 && rename(temp.c_str(), path.c_str()) == 0) ++swapped; break;
                default: break;
            }
        }
    });
    struct Answer {
        bool ok = false;
        size_t found = 0;
    };
    std::vector<Answer> answers(kFiles);
    auto scans = std::async(std::launch::async, [&] {
        std::atomic<int> next{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < 16; ++t) {
            workers.emplace_back([&] {
                for (int i = next++; i < kFiles; i = next++) {
                    Reports reports;
                    answers[i].ok = engine->ScanFile(Wide(paths[i]).c_str(), &reports);
                    answers[i].found = reports.names.size();
                }
            });
        }
        for (std::thread& worker : workers) worker.join();
    });
    if (scans.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the scan waits on a special file";
        // A FIFO opened for reading and writing wakes a blocked reader, who then reads its end.
        while (scans.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
            for (const std::string& fifo : fifos) {
                int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
                if (fd >= 0) close(fd);
            }
        }
    }
    stop = true;
    racer.join();
    int found = 0;
    int failed = 0;
    for (int i = 0; i < kFiles; ++i) {
        const Answer& a = answers[i];
        EXPECT_TRUE(a.found > 0 || !a.ok) << paths[i] << " answered clean";
        if (i % 5 == 4) {
            EXPECT_TRUE(a.ok && a.found == 1) << paths[i] << " was never swapped";
        }
        if (a.found > 0) ++found;
        if (!a.ok) ++failed;
    }
    EXPECT_GT(swapped.load(), kFiles / 2);
    EXPECT_GT(failed, 0) << "no scan met a swapped file";
    EXPECT_GE(found, kFiles / 5);
}

// A database swapped for a FIFO while engines are made: what is loaded is what was opened and
// found to be a regular file; the FIFO is skipped, never waited on.
TEST(ClamEngine, ADatabaseSwappedForAFifoDuringInitIsNeverWaitedOn) {
    TempFolder folder;
    const std::string db = folder.Path() + "/db";
    folder.Write("db/a.hdb", "44d88612fea8a8f36de82e1278abb02f:68:Vor.Test.Stable\n");
    constexpr int kSwapped = 16;
    std::vector<std::string> fifos;
    for (int i = 0; i < kSwapped; ++i) {
        folder.Write("db/b" + std::to_string(i) + ".hdb", "44d88612fea8a8f36de82e1278abb02f:68:Vor.Test.Swapped\n");
        fifos.push_back(db + "/b" + std::to_string(i) + ".hdb");
    }
    std::atomic<bool> stop{false};
    std::thread racer([&] {
        const std::string fifo = folder.Path() + "/fifo";
        const std::string file = folder.Path() + "/file";
        for (unsigned n = 0; !stop; ++n) {
            const std::string& target = fifos[n % kSwapped];
            if ((n / kSwapped) % 2 == 0) {
                if (mkfifo(fifo.c_str(), 0600) == 0) rename(fifo.c_str(), target.c_str());
            } else {
                std::ofstream(file) << "44d88612fea8a8f36de82e1278abb02f:68:Vor.Test.Swapped\n";
                rename(file.c_str(), target.c_str());
            }
        }
    });
    int made = 0;
    const int rounds = 15 * StressRounds();
    for (int round = 0; round < rounds; ++round) {
        Engine engine;
        ASSERT_TRUE(engine);
        if (InitWithin(engine, folder.Path(), "db", fifos)) ++made;
    }
    stop = true;
    racer.join();
    EXPECT_EQ(made, rounds) << "a.hdb is always there to load";
}

// libpyrcore.conf is read as the host reads logpath.dat: a file there that is no regular file
// of at most 64 KiB makes no engine, and is never waited on or read without end.
TEST(ClamEngine, ASettingsFileThatIsNoSmallRegularFileMakesNoEngine) {
    TempFolder folder;
    folder.Write("lib/db/conf.hdb", "44d88612fea8a8f36de82e1278abb02f:68:Vor.Test.FromConf\n");
    folder.Write("engine/signatures/own.hdb", "44d88612fea8a8f36de82e1278abb02f:68:Vor.Test.Default\n");
    {
        std::ifstream in(kLibrary, std::ios::binary);
        std::ofstream(folder.Path() + "/lib/libpyrcore.so", std::ios::binary) << in.rdbuf();
    }
    void* copy = dlopen((folder.Path() + "/lib/libpyrcore.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(copy, nullptr) << dlerror();
    const std::string conf = folder.Path() + "/lib/libpyrcore.conf";
    const std::string fifo = folder.Path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string line = "signatures = db\n";
    const std::string filler(64 * 1024 - line.size() - 1, '#');
    Env env("VORSCAN_SIGNATURES", nullptr);
    const struct {
        const char* what;
        std::function<void()> make;
        bool ok;
    } cases[] = {
        {"64 KiB", [&] { std::ofstream(conf) << filler << "\n" << line; }, true},
        {"64 KiB and a byte", [&] { std::ofstream(conf) << filler << "#\n" << line; }, false},
        {"a FIFO", [&] { EXPECT_EQ(mkfifo(conf.c_str(), 0600), 0); }, false},
        {"a link to a FIFO", [&] { EXPECT_EQ(symlink(fifo.c_str(), conf.c_str()), 0); }, false},
        {"a link to /dev/zero", [&] { EXPECT_EQ(symlink("/dev/zero", conf.c_str()), 0); }, false},
        {"a folder", [&] { EXPECT_EQ(mkdir(conf.c_str(), 0700), 0); }, false},
        {"none", [] {}, true},
    };
    for (const auto& c : cases) {
        std::error_code ignored;
        std::filesystem::remove_all(conf, ignored);
        c.make();
        Engine engine(ExportOf(copy));
        ASSERT_TRUE(engine);
        EXPECT_EQ(InitWithin(engine, folder.Path() + "/engine", nullptr, {conf, fifo}), c.ok) << c.what;
    }
}

// Each engine's temporary folder: libpyrcore-<pid>-XXXXXX under $TMPDIR, mode 0700, where
// libclamav works, gone with the engine. The folder of a process killed while it had an
// engine is removed by the next engine made; the folders of live processes stay, and so does
// whatever only looks like an engine folder.
TEST(ClamEngine, EachEngineHasATemporaryFolderOfItsOwnAndAKilledOnesIsRemovedLater) {
    TempFolder tmp;
    Env env("TMPDIR", tmp.Path().c_str());
    auto engineFolders = [&] { return EngineFolderNames(tmp.Path()); };
    const std::string own = "libpyrcore-" + std::to_string(getpid()) + "-";
    {
        Engine engine;
        ASSERT_TRUE(engine->Init(kEngineFolder.c_str(), nullptr));
        std::vector<std::string> names = engineFolders();
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0].rfind(own, 0), 0u) << names[0];
        EXPECT_EQ(names[0].size(), own.size() + 6);
        struct stat info {};
        ASSERT_EQ(lstat((tmp.Path() + "/" + names[0]).c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0700u);
    }
    EXPECT_TRUE(engineFolders().empty()) << "the folder goes with its engine";
    {
        Engine failed;
        EXPECT_FALSE(failed->Init(tmp.Path().c_str(), "missing"));
        EXPECT_TRUE(engineFolders().empty()) << "and with an engine that was not made";
    }

    // A child makes an engine, then is killed with its folder full of what it extracted.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Engine engine;
        char made = engine->Init(kEngineFolder.c_str(), nullptr) ? 1 : 0;
        if (write(ready[1], &made, 1) != 1) _exit(1);
        for (;;) pause();
    }
    char made = 0;
    ASSERT_EQ(read(ready[0], &made, 1), 1);
    ASSERT_EQ(made, 1);
    const std::string childFolder = "libpyrcore-" + std::to_string(child) + "-";
    std::vector<std::string> names = engineFolders();
    ASSERT_EQ(names.size(), 1u);
    ASSERT_EQ(names[0].rfind(childFolder, 0), 0u);
    tmp.Write(names[0] + "/member.scantemp/inner.bin", "extracted");
    tmp.Write(names[0] + "/clamav-left.tmp", "extracted");
    ASSERT_EQ(kill(child, SIGKILL), 0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    close(ready[0]);
    close(ready[1]);

    // What must stay: the folder of a live process (pid 1, and this one), a file and a link
    // with an engine folder's name, and names that are no engine folder's.
    const std::vector<std::string> stays = {"libpyrcore-1-abcdef", own + "ghijkl", "libpyrcore-x-abcdef",
                                            "libpyrcore-" + std::to_string(child) + "-abc"};
    for (const std::string& name : stays) ASSERT_EQ(mkdir((tmp.Path() + "/" + name).c_str(), 0700), 0);
    tmp.Write("kept/file", "kept");
    const std::string fileName = "libpyrcore-" + std::to_string(child) + "-filexx";
    const std::string linkName = "libpyrcore-" + std::to_string(child) + "-linkxx";
    tmp.Write(fileName, "a file");
    ASSERT_EQ(symlink((tmp.Path() + "/kept").c_str(), (tmp.Path() + "/" + linkName).c_str()), 0);
    {
        Engine next;
        ASSERT_TRUE(next->Init(kEngineFolder.c_str(), nullptr));
        EXPECT_FALSE(std::filesystem::exists(tmp.Path() + "/" + names[0])) << "the killed engine's folder";
        for (const std::string& name : stays) EXPECT_TRUE(std::filesystem::is_directory(tmp.Path() + "/" + name)) << name;
        EXPECT_TRUE(std::filesystem::exists(tmp.Path() + "/kept/file")) << "a link is never followed";
        // An engine folder is always a folder: a file or a link by that name is someone else's.
        for (const std::string& name : {fileName, linkName}) {
            struct stat info {};
            EXPECT_EQ(lstat((tmp.Path() + "/" + name).c_str(), &info), 0) << name;
        }
    }

    // libclamav works in the engine's folder: an archive's member is extracted there.
    int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    Engine engine;
    ASSERT_TRUE(engine->Init(kEngineFolder.c_str(), nullptr));
    std::string mine;
    for (const std::string& name : engineFolders()) {
        if (name.rfind(own, 0) == 0 && std::find(stays.begin(), stays.end(), name) == stays.end()) mine = name;
    }
    ASSERT_FALSE(mine.empty());
    ASSERT_GE(inotify_add_watch(watch, (tmp.Path() + "/" + mine).c_str(), IN_CREATE), 0);
    std::string archive = tmp.Write("sample.zip", StoredZip("inner.com", TestFileText()));
    Reports reports;
    EXPECT_TRUE(engine->ScanFile(Wide(archive).c_str(), &reports));
    EXPECT_EQ(reports.names.size(), 1u);
    char events[4096];
    EXPECT_GT(read(watch, events, sizeof events), 0) << "nothing was made in the engine's folder";
    close(watch);
}

// Every failure of the library leaves one cause record at level 5 in the log the base library
// writes (HVBASE_LOG_FILE here): the operation (with the setting that chose the signatures),
// the object and the cause. The library is a copy of its own, so that its records go to this
// test's log whatever other tests of this process wrote before.
TEST(ClamEngine, EveryFailureLeavesOneCauseRecord) {
    TempFolder folder;
    const std::string log = folder.Path() + "/hvbase.log";
    Env logFile("HVBASE_LOG_FILE", log.c_str());
    Env level("HVBASE_LOG_LEVEL", nullptr);
    Env signatures("VORSCAN_SIGNATURES", nullptr);
    folder.Write("lib/libpyrcore.so", "");
    {
        std::ifstream in(kLibrary, std::ios::binary);
        std::ofstream(folder.Path() + "/lib/libpyrcore.so", std::ios::binary) << in.rdbuf();
    }
    void* copy = dlopen((folder.Path() + "/lib/libpyrcore.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(copy, nullptr) << dlerror();
    const std::string root = folder.Path();
    folder.Write("engine/signatures/a.hdb", "44d88612fea8a8f36de82e1278abb02f:68:Vor.Test.Default\n");
    folder.Write("ignores/only.ign2", "Vor.Test.Other\n");
    folder.Write("scan/clean.txt", "clean\n");
    ASSERT_EQ(mkfifo((root + "/scan/pipe").c_str(), 0600), 0);
    const std::string conf = root + "/lib/libpyrcore.conf";
    const std::string engineFolder = root + "/engine";
    auto scan = [&](const std::string& path) {
        return [&, path] {
            Engine engine(ExportOf(copy));
            EXPECT_TRUE(engine->Init(engineFolder.c_str(), nullptr));
            Reports reports;
            return engine->ScanFile(Wide(path).c_str(), &reports);
        };
    };
    auto option = [&](int32_t id, uint32_t type, uint64_t value) {
        return [&, id, type, value] {
            Engine engine(ExportOf(copy));
            EngineOption record = Option(type, value);
            return engine->SetOption(id, &record);
        };
    };
    const struct {
        const char* what;
        std::function<bool()> act;
        std::string record;
    } cases[] = {
        {"a missing folder named by the configuration",
         [&] { return Engine(ExportOf(copy))->Init(engineFolder.c_str(), "missing"); },
         "open signatures (from the engine's configuration) '" + engineFolder + "/missing': No such file or directory"},
        {"a folder of ignore lists only",
         [&] { return Engine(ExportOf(copy))->Init(engineFolder.c_str(), "../ignores"); },
         "load signatures (from the engine's configuration) '" + engineFolder +
             "/../ignores': no signature database in it, only ignore lists or engine settings"},
        {"a settings file over 64 KiB",
         [&] {
             std::ofstream(conf) << std::string(64 * 1024 + 1, '#');
             bool made = Engine(ExportOf(copy))->Init(engineFolder.c_str(), nullptr);
             std::remove(conf.c_str());
             return made;
         },
         "read settings '" + conf + "': larger than 64 KiB"},
        {"an engine initialised twice",
         [&] {
             Engine engine(ExportOf(copy));
             EXPECT_TRUE(engine->Init(engineFolder.c_str(), nullptr));
             return engine->Init(engineFolder.c_str(), nullptr);
         },
         "initialise engine '" + engineFolder + "': the engine is initialised already"},
        {"a FIFO to scan", scan(root + "/scan/pipe"), "scan '" + root + "/scan/pipe': not a regular file (a FIFO)"},
        {"a folder to scan", scan(root + "/scan"), "scan '" + root + "/scan': not a regular file (a folder)"},
        {"a missing file to scan", scan(root + "/scan/none"), "scan '" + root + "/scan/none': No such file or directory"},
        {"a scan without an engine",
         [&] {
             Reports reports;
             return Engine(ExportOf(copy))->ScanFile(Wide(root + "/scan/clean.txt").c_str(), &reports);
         },
         "scan '" + root + "/scan/clean.txt': the engine is not initialised"},
        {"an option id the engine does not know", option(17, PyrEngine::kOptionBool, 1),
         "set option 'option id 17': an id the engine does not honour"},
        {"an option of the wrong type", option(4, PyrEngine::kOptionUint32, 1),
         "set option 'option id 4': type 22 where the option takes type 21"},
        {"a limit beyond libclamav's numbers", option(4, PyrEngine::kOptionUint64, ~0ull),
         "set option 'option id 4': value 18446744073709551615 beyond what libclamav takes"},
    };
    auto causes = [&] {
        std::vector<std::string> records;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) {
            const std::string mark = " [5] libpyrcore: ";
            size_t at = line.find(mark);
            if (at != std::string::npos) records.push_back(line.substr(at + mark.size()));
        }
        return records;
    };
    for (const auto& c : cases) {
        const size_t before = causes().size();
        EXPECT_FALSE(c.act()) << c.what;
        std::vector<std::string> records = causes();
        records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(before));
        EXPECT_EQ(records, std::vector<std::string>{c.record}) << c.what;
    }
    const size_t before = causes().size();
    EXPECT_TRUE(scan(root + "/scan/clean.txt")()) << "a success";
    EXPECT_EQ(causes().size(), before) << "leaves no record";
}

// However many databases a folder holds, each one loads: they are opened one at a time, so a
// process with few descriptors to spare passes none over.
TEST(ClamEngine, EveryDatabaseOfALargeFolderLoadsWithFewDescriptorsToSpare) {
    TempFolder folder;
    constexpr int kDatabases = 300;
    std::string markers;
    for (int i = 0; i < kDatabases; ++i) {
        const std::string marker = "VOR-DATABASE-MARKER-" + std::to_string(1000 + i) + ";";
        markers += marker;
        folder.Write("db/d" + std::to_string(1000 + i) + ".ndb",
                     "Vor.Test.N" + std::to_string(i) + ":0:*:" + Hex(marker) + "\n");
    }
    std::string sample = folder.Write("markers.txt", markers);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit few = old;
    few.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
    Engine engine;
    const bool made = engine->Init(folder.Path().c_str(), "db");
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
    ASSERT_TRUE(made);
    Reports reports;
    EXPECT_TRUE(engine->ScanFile(Wide(sample).c_str(), &reports));
    EXPECT_EQ(reports.names.size(), static_cast<size_t>(kDatabases)) << "one finding per database";
}

// No descriptor the library opens while it makes an engine outlives an exec: loading a folder
// of databases and sweeping the temporary folders list folders through close-on-exec ones.
TEST(ClamEngine, FolderListingsAreNeverInheritedByAProgramStartedMeanwhile) {
    TempFolder folder;
    folder.Write("db/a.ndb", "Vor.Test.A:0:*:" + Hex("VOR-LISTING-MARKER-A") + "\n");
    folder.Write("db/b.ndb", "Vor.Test.B:0:*:" + Hex("VOR-LISTING-MARKER-B") + "\n");
    const int before = g_listings.load();
    Engine engine;
    ASSERT_TRUE(engine->Init(folder.Path().c_str(), "db"));
    EXPECT_GT(g_listings.load(), before) << "the library's listings were not seen";
    EXPECT_EQ(g_inheritableListings.load(), 0);
}

#ifdef VOR_ALLOCATION_FAULTS
// Memory that runs out while an engine is set up or released, one refused allocation at every
// point in turn: a set-up that fails gives back its temporary folder, and a release never ends
// the process (a folder it could not remove for want of memory is the sweep's once this process
// is gone).
TEST(ClamEngine, MemoryRunningOutInSetUpOrReleaseLeavesNoFolderAndNeverEndsTheProcess) {
    TempFolder tmp;
    Env env("TMPDIR", tmp.Path().c_str());
    auto engineFolders = [&] { return EngineFolderNames(tmp.Path()); };
    bool setUpReached = false, releaseReached = false;
    size_t failedSetUps = 0;
    for (size_t n = 1; !(setUpReached && releaseReached) && n < 2000; ++n) {
        if (!setUpReached) {
            Engine engine;
            ASSERT_TRUE(engine);
            bool made;
            {
                AllocationTest::FailingAllocation fail(n);
                made = engine->Init(kEngineFolder.c_str(), nullptr);
                setUpReached = AllocationTest::FailNthPending();
            }
            if (!made) {
                ++failedSetUps;
                EXPECT_TRUE(engineFolders().empty()) << "a set-up failed at allocation " << n << " left its folder";
            }
        }
        if (!releaseReached) {
            std::optional<Engine> engine(std::in_place);
            ASSERT_TRUE(engine->operator->()->Init(kEngineFolder.c_str(), nullptr));
            AllocationTest::FailingAllocation fail(n);
            engine.reset();
            releaseReached = AllocationTest::FailNthPending();
        }
        for (const std::string& left : engineFolders()) std::filesystem::remove_all(tmp.Path() + "/" + left);
    }
    EXPECT_TRUE(setUpReached && releaseReached) << "the runs never got past every allocation";
    EXPECT_GT(failedSetUps, 0u) << "no refused allocation failed a set-up: the fault never reached the library";
}
#endif
