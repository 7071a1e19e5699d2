// hvfakectl: the Lua control module of the base-library test double, required by scenario
// scripts. It reads the double's record, sets its failures, and plays the host's part where a
// scenario needs one: loading a library by path, calling ToInit, running a second Lua state,
// running Lua states on threads of their own. It also drives the engine-library double.
#include <lua.hpp>

#if !defined(_WIN32)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HvFakeApi.h"
#include "PyrFakeApi.h"
#include "LibraryNames.h"
#include "Platform.h"

#if defined(_WIN32)
#include <process.h>
#define HVCTL_PROCESS_ID _getpid
#else
#include <unistd.h>
#define HVCTL_PROCESS_ID getpid
#endif

#if defined(_WIN32)
#define HVCTL_EXPORT extern "C" __declspec(dllexport)
#else
#define HVCTL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

using HvFake::AppendRecordFile;

std::wstring HostFolder() { return Platform::ExecutableFolder(); }

// Libraries this module loaded for the script; given back when the Lua state closes.
std::mutex g_heldLock;
std::vector<Platform::ModuleHandle> g_held;

// When the process lets go of this module, tell whether a base library is still loaded:
// after the module's unload it must be gone exactly when the module owned it.
struct UnloadWitness {
    ~UnloadWitness() {
        bool loaded = Platform::FindLoadedModule(VorLibraryNames::kBaseLibrary) != nullptr;
        AppendRecordFile(std::string("ctl-unload base=") + (loaded ? "loaded" : "gone"));
    }
} g_witness;

void* FakeEntry(const char* name) {
    Platform::ModuleHandle base = Platform::FindLoadedModule(VorLibraryNames::kBaseLibrary);
    return base != nullptr ? Platform::FindEntry(base, name) : nullptr;
}

// The control calls that the doubles share in shape: the record, failures, settings, reset.
// Each takes the double's entry point (null when that double is not loaded).
int PushRecord(lua_State* L, void* entry) {
    auto calls = reinterpret_cast<HvFakeCallsFn>(entry);
    if (calls == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    lua_newtable(L);
    calls(
        [](void* context, const char* line) {
            auto* state = static_cast<lua_State*>(context);
            lua_pushstring(state, line);
            lua_rawseti(state, -2, static_cast<lua_Integer>(lua_rawlen(state, -2)) + 1);
        },
        L);
    return 1;
}

int CallFail(lua_State* L, void* entry) {
    auto fail = reinterpret_cast<HvFakeFailFn>(entry);
    if (fail != nullptr) fail(luaL_checkstring(L, 1));
    lua_pushboolean(L, fail != nullptr);
    return 1;
}

// A setting's value may hold zero bytes.
int CallSet(lua_State* L, void* entry) {
    size_t length = 0;
    const char* key = luaL_checkstring(L, 1);
    const char* value = luaL_checklstring(L, 2, &length);
    auto set = reinterpret_cast<HvFakeSetFn>(entry);
    if (set != nullptr) set(key, value, length);
    lua_pushboolean(L, set != nullptr);
    return 1;
}

int CallReset(lua_State* L, void* entry) {
    auto reset = reinterpret_cast<HvFakeResetFn>(entry);
    if (reset != nullptr) reset();
    lua_pushboolean(L, reset != nullptr);
    return 1;
}

int l_calls(lua_State* L) { return PushRecord(L, FakeEntry(HVFAKE_CALLS)); }
int l_fail(lua_State* L) { return CallFail(L, FakeEntry(HVFAKE_FAIL)); }
int l_set(lua_State* L) { return CallSet(L, FakeEntry(HVFAKE_SET)); }

// A setting of the double, or nil.
int l_get(lua_State* L) {
    const char* key = luaL_checkstring(L, 1);
    auto get = reinterpret_cast<HvFakeGetFn>(FakeEntry(HVFAKE_GET));
    size_t length = get != nullptr ? get(key, nullptr, 0) : static_cast<size_t>(-1);
    if (length == static_cast<size_t>(-1)) {
        lua_pushnil(L);
        return 1;
    }
    std::string value(length, '\0');
    get(key, &value[0], length);
    lua_pushlstring(L, value.data(), value.size());
    return 1;
}

int l_reset(lua_State* L) { return CallReset(L, FakeEntry(HVFAKE_RESET)); }

int l_note(lua_State* L) {
    const char* text = luaL_checkstring(L, 1);
    auto note = reinterpret_cast<HvFakeNoteFn>(FakeEntry(HVFAKE_NOTE));
    if (note != nullptr) {
        note(text);
    } else {
        AppendRecordFile(std::string("note ") + text);
    }
    return 0;
}

// Whether a base library is loaded in the process.
int l_loaded(lua_State* L) {
    lua_pushboolean(L, Platform::FindLoadedModule(VorLibraryNames::kBaseLibrary) != nullptr);
    return 1;
}

// Loads a library by path on the host's behalf and keeps it until the state closes.
int l_load(lua_State* L) {
    std::wstring path = Platform::WidePath(luaL_checkstring(L, 1));
    Platform::ModuleHandle handle = Platform::LoadModule(path.c_str());
    if (handle != nullptr) {
        std::lock_guard<std::mutex> guard(g_heldLock);
        g_held.push_back(handle);
    }
    lua_pushboolean(L, handle != nullptr);
    return 1;
}

// Loads the module from the host folder as a plain library and calls its ToInit export.
int l_toinit(lua_State* L) {
    std::wstring path = HostFolder() + L"VorBaseApi" VOR_LIB_SUFFIX_W;
    Platform::ModuleHandle handle = Platform::LoadModule(path.c_str());
    auto toInit = reinterpret_cast<void (*)()>(Platform::FindEntry(handle, "ToInit"));
    if (toInit != nullptr) {
        toInit();
        std::lock_guard<std::mutex> guard(g_heldLock);
        g_held.push_back(handle);
    }
    lua_pushboolean(L, toInit != nullptr);
    return 1;
}

// The outcome of a chunk run in a Lua state of its own.
struct ChunkRun {
    bool ok = false;
    bool hasAnswer = false;
    std::string answer;  // the first result as a string, or the error
};

// Runs code in a fresh Lua state with the given package paths; the index is the global "worker".
ChunkRun RunInNewState(const std::string& code, const std::string& path, const std::string& cpath, int index) {
    ChunkRun run;
    lua_State* other = luaL_newstate();
    luaL_openlibs(other);
    lua_getglobal(other, "package");
    lua_pushstring(other, path.c_str());
    lua_setfield(other, -2, "path");
    lua_pushstring(other, cpath.c_str());
    lua_setfield(other, -2, "cpath");
    lua_pop(other, 1);
    lua_pushinteger(other, index);
    lua_setglobal(other, "worker");
    int status = luaL_loadbuffer(other, code.data(), code.size(), "=newstate");
    if (status == LUA_OK) status = lua_pcall(other, 0, 1, 0);
    const char* answer = lua_tostring(other, -1);
    run.ok = status == LUA_OK;
    run.hasAnswer = answer != nullptr;
    run.answer = answer != nullptr ? answer : (run.ok ? "" : "error");
    lua_close(other);
    return run;
}

std::string PackageField(lua_State* L, const char* field) {
    lua_getglobal(L, "package");
    lua_getfield(L, -1, field);
    std::string value = lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "";
    lua_pop(L, 2);
    return value;
}

void PushRun(lua_State* L, const ChunkRun& run) {
    if (run.ok && run.hasAnswer) {
        lua_pushstring(L, run.answer.c_str());
    } else {
        lua_pushnil(L);
    }
    if (run.ok) {
        lua_pushnil(L);
    } else {
        lua_pushstring(L, run.answer.c_str());
    }
}

// Runs a chunk in a second, independent Lua state of this process (same package paths) and
// answers its first result as a string, or nil and the error.
int l_newstate(lua_State* L) {
    std::string code = luaL_checkstring(L, 1);
    PushRun(L, RunInNewState(code, PackageField(L, "path"), PackageField(L, "cpath"), 1));
    return 2;
}

// The engine-library double of this scenario: the one loaded already, else the one in the host
// folder's dll/ (loaded here, and kept for the process as the module keeps it).
void* EngineEntry(const char* name) {
    Platform::ModuleHandle engine = Platform::FindLoadedModuleA(VorLibraryNames::kEngineLibraryA);
    if (engine == nullptr) {
        std::string path = Platform::NarrowPath((HostFolder() + L"dll").c_str());
        path += static_cast<char>(Platform::kSeparator);
        path += VorLibraryNames::kEngineLibraryA;
        engine = Platform::LoadModuleA(path.c_str());
    }
    return engine != nullptr ? Platform::FindEntry(engine, name) : nullptr;
}

int l_engine_calls(lua_State* L) { return PushRecord(L, EngineEntry(PYRFAKE_CALLS)); }

int l_engine_fail(lua_State* L) { return CallFail(L, EngineEntry(PYRFAKE_FAIL)); }

int l_engine_set(lua_State* L) { return CallSet(L, EngineEntry(PYRFAKE_SET)); }

int l_engine_reset(lua_State* L) { return CallReset(L, EngineEntry(PYRFAKE_RESET)); }

// A count the engine double answers through entry; nil without the double.
int PushEngineCount(lua_State* L, const char* entry) {
    auto count = reinterpret_cast<PyrFakeAliveFn>(EngineEntry(entry));
    if (count == nullptr) {
        lua_pushnil(L);
    } else {
        lua_pushinteger(L, count());
    }
    return 1;
}

// The number of engine objects of the double alive.
int l_engine_alive(lua_State* L) { return PushEngineCount(L, PYRFAKE_ALIVE); }

// The most scans of the engine double that ran at once since its last reset.
int l_engine_most_at_once(lua_State* L) { return PushEngineCount(L, PYRFAKE_MOST_AT_ONCE); }

// Runs a chunk in n Lua states of their own, each on a thread of its own, all at once; the
// global "worker" holds 1..n. Answers a list of {answer, error} pairs in worker order.
int l_parallel(lua_State* L) {
    std::string code = luaL_checkstring(L, 1);
    int count = static_cast<int>(luaL_checkinteger(L, 2));
    std::string path = PackageField(L, "path"), cpath = PackageField(L, "cpath");
    std::vector<ChunkRun> runs(count > 0 ? count : 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] { runs[i] = RunInNewState(code, path, cpath, i + 1); });
    }
    for (std::thread& thread : threads) thread.join();
    lua_createtable(L, count, 0);
    for (int i = 0; i < count; ++i) {
        lua_createtable(L, 2, 0);
        PushRun(L, runs[i]);
        lua_rawseti(L, -3, 2);
        lua_rawseti(L, -2, 1);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

// A new empty folder under the system's temporary folder, for the script's own files; nil on failure.
int l_tempdir(lua_State* L) {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    std::random_device seed;
    for (int attempt = 0; !error && attempt < 100; ++attempt) {
        std::filesystem::path folder = base / ("vorscan-" + std::to_string(seed()));
        if (std::filesystem::create_directory(folder, error) && !error) {
            std::string text = folder.string();
            lua_pushlstring(L, text.data(), text.size());
            return 1;
        }
    }
    lua_pushnil(L);
    return 1;
}

// Removes a folder made by tempdir with everything in it; answers whether it is gone.
int l_removetree(lua_State* L) {
    std::error_code error;
    std::filesystem::remove_all(luaL_checkstring(L, 1), error);
    lua_pushboolean(L, !error);
    return 1;
}

// Sets an environment variable of this process.
int l_setenv(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    const char* value = luaL_checkstring(L, 2);
#if defined(_WIN32)
    bool done = _putenv_s(name, value) == 0;
#else
    bool done = setenv(name, value, 1) == 0;
#endif
    lua_pushboolean(L, done);
    return 1;
}

// Whether this build runs under AddressSanitizer, whose quarantine keeps freed memory resident.
int l_sanitized(lua_State* L) {
#if defined(__SANITIZE_ADDRESS__)
    lua_pushboolean(L, 1);
#else
    lua_pushboolean(L, 0);
#endif
    return 1;
}

// The folder of the host executable, as the script sees paths.
int l_hostfolder(lua_State* L) {
    std::string folder = Platform::NarrowPath(HostFolder().c_str());
    lua_pushlstring(L, folder.data(), folder.size());
    return 1;
}

// The id of this process, as the system's process calls know it.
int l_pid(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(HVCTL_PROCESS_ID()));
    return 1;
}

#if !defined(_WIN32)
// Sockets of this process for the connection lists to find: a TCP listener or a bound UDP
// socket on 127.0.0.1 at an ephemeral port. Answers the port; the socket stays open until the
// process ends.
int OpenLoopbackSocket(int type) {
    int fd = socket(AF_INET, type, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (type == SOCK_STREAM && listen(fd, 4) != 0) ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    return ntohs(address.sin_port);
}

int l_tcp_listen(lua_State* L) {
    lua_pushinteger(L, OpenLoopbackSocket(SOCK_STREAM));
    return 1;
}

int l_udp_bind(lua_State* L) {
    lua_pushinteger(L, OpenLoopbackSocket(SOCK_DGRAM));
    return 1;
}
#endif

// Runs at the close of the Lua state, before Lua unloads the C modules: gives back what
// this module loaded, so that the module's own unload is what frees the base library.
int l_release_held(lua_State*) {
    std::vector<Platform::ModuleHandle> held;
    {
        std::lock_guard<std::mutex> guard(g_heldLock);
        held.swap(g_held);
    }
    for (auto it = held.rbegin(); it != held.rend(); ++it) Platform::FreeModule(*it);
    return 0;
}

const luaL_Reg kFunctions[] = {
    {"calls", l_calls},   {"fail", l_fail},     {"set", l_set},       {"get", l_get},     {"reset", l_reset},       {"note", l_note},
    {"loaded", l_loaded}, {"load", l_load},     {"toinit", l_toinit},     {"newstate", l_newstate},
    {"parallel", l_parallel},
    {"hostfolder", l_hostfolder}, {"pid", l_pid}, {"engine_calls", l_engine_calls},
    {"engine_fail", l_engine_fail}, {"engine_set", l_engine_set}, {"engine_reset", l_engine_reset},
    {"engine_alive", l_engine_alive}, {"engine_most_at_once", l_engine_most_at_once}, {"tempdir", l_tempdir}, {"removetree", l_removetree},
    {"setenv", l_setenv}, {"sanitized", l_sanitized},
#if !defined(_WIN32)
    {"tcp_listen", l_tcp_listen}, {"udp_bind", l_udp_bind},
#endif
    {nullptr, nullptr},
};

}  // namespace

HVCTL_EXPORT int luaopen_hvfakectl(lua_State* L) {
    // A sentinel whose finaliser runs when the state closes, ahead of the C-module unloads.
    lua_newuserdata(L, 1);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, l_release_held);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_setfield(L, LUA_REGISTRYINDEX, "hvfakectl.sentinel");

    luaL_newlib(L, kFunctions);
    return 1;
}
