// vorfault: a Lua host that makes allocations fail on purpose. It runs one script, as
//
//   vorfault script.lua
//
// with the module's folder (this program's own) first on package.cpath, and gives the script
// one more library, fault:
//
//   fault.run(kind, k, f, ...)  calls f(...) in protected mode with the k-th allocation of kind
//                               refused: "lua", every allocation of the Lua state from the k-th
//                               on (Lua tries a refused allocation again after a full
//                               collection, so a single refusal would never be seen); "new",
//                               the k-th C++ allocation (operator new and new[]) made by the
//                               module's own code, once; "new-all", every C++ allocation of
//                               the module's from the k-th on. k = 0 refuses nothing. Answers
//                               ok, counted, results... (the error value when not ok), counted
//                               being the number of allocations of that kind the call asked for
//                               up to and including the refused one.
//   fault.module(name)          names the loaded library whose C++ allocations count as the
//                               module's: the first loaded object whose path contains name.
//
// A C++ allocation counts as the module's when the first frame above the allocation functions
// that lies outside the C++ runtime library lies in the module: so the module's own strings
// and containers count, whichever of the runtime's functions makes the allocation, and those
// of the libraries the module calls (the test doubles) do not.
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <lua.hpp>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "LibraryNames.h"
#include "Platform.h"

namespace {

enum Kind { kNone = 0, kLua = 1, kNew = 2 };

std::atomic<int> g_kind{kNone};
std::atomic<long> g_counted{0};
std::atomic<long> g_target{0};
std::atomic<bool> g_persistent{false};  // every allocation from the k-th on is refused

struct Range {
    uintptr_t begin = 0;
    uintptr_t end = 0;
    bool Holds(uintptr_t address) const { return address >= begin && address < end; }
};
Range g_module;   // the module's loaded segments
Range g_runtime;  // the C++ runtime library's
Range g_self;     // this program's

// Counts one allocation of kind and answers whether it is to be refused.
bool Refuse(Kind kind) {
    const long target = g_target.load();
    const long counted = g_counted.fetch_add(1) + 1;
    if (target == 0) return false;
    (void)kind;
    return g_persistent.load() ? counted >= target : counted == target;
}

// The span of the loaded object that holds address.
Range RangeOf(const void* address) {
    Dl_info info;
    if (address == nullptr || dladdr(address, &info) == 0) return {};
    struct Search {
        const void* base;
        Range range;
    } search{info.dli_fbase, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* object, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            uintptr_t low = UINTPTR_MAX, high = 0;
            for (int i = 0; i < object->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = object->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD) continue;
                const uintptr_t start = object->dlpi_addr + segment.p_vaddr;
                if (start < low) low = start;
                if (start + segment.p_memsz > high) high = start + segment.p_memsz;
            }
            if (low > reinterpret_cast<uintptr_t>(s->base) || high <= reinterpret_cast<uintptr_t>(s->base)) return 0;
            s->range = {low, high};
            return 1;
        },
        &search);
    return search.range;
}

thread_local bool t_inside = false;  // an allocation made while deciding about one

// True when the allocation being made comes from the module's code.
bool FromModule() {
    if (g_module.begin == 0 || t_inside) return false;
    t_inside = true;
    void* frames[12];
    const int count = backtrace(frames, 12);
    bool module = false;
    for (int i = 1; i < count; ++i) {
        const auto address = reinterpret_cast<uintptr_t>(frames[i]);
        if (g_self.Holds(address) || g_runtime.Holds(address)) continue;
        module = g_module.Holds(address);
        break;
    }
    t_inside = false;
    return module;
}

// How an operator new answers a refused or failed allocation: the plain forms throw, the
// nothrow forms give null.
enum class OnFailure { Throw, Null };

void* NewBlock(size_t size, OnFailure onFailure) {
    const bool nothrow = onFailure == OnFailure::Null;
    if (g_kind.load() == kNew && FromModule() && Refuse(kNew)) {
        if (nothrow) return nullptr;
        throw std::bad_alloc();
    }
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr && !nothrow) throw std::bad_alloc();
    return block;
}

void* NewAligned(size_t size, std::align_val_t alignment, OnFailure onFailure) {
    const bool nothrow = onFailure == OnFailure::Null;
    if (g_kind.load() == kNew && FromModule() && Refuse(kNew)) {
        if (nothrow) return nullptr;
        throw std::bad_alloc();
    }
    void* block = nullptr;
    size_t align = static_cast<size_t>(alignment);
    if (align < sizeof(void*)) align = sizeof(void*);
    if (posix_memalign(&block, align, size == 0 ? 1 : size) != 0) block = nullptr;
    if (block == nullptr && !nothrow) throw std::bad_alloc();
    return block;
}

// The state's allocator: Lua's own, with refusals while a "lua" run is armed. Only a block
// that is made or grows counts; freeing and shrinking never fail.
void* LuaAlloc(void*, void* ptr, size_t osize, size_t nsize) {
    if (nsize == 0) {
        std::free(ptr);
        return nullptr;
    }
    if (g_kind.load() == kLua && (ptr == nullptr || nsize > osize) && Refuse(kLua)) return nullptr;
    return std::realloc(ptr, nsize);
}

void Arm(Kind kind, long target, bool persistent) {
    g_persistent = persistent;
    g_counted = 0;
    g_target = target;
    g_kind = kind;
}

long Disarm() {
    g_kind = kNone;
    return g_counted.load();
}

int l_run(lua_State* L) {
    const char* kindName = luaL_checkstring(L, 1);
    const long target = static_cast<long>(luaL_checkinteger(L, 2));
    luaL_checktype(L, 3, LUA_TFUNCTION);
    Kind kind = kNone;
    bool persistent = true;
    if (std::strcmp(kindName, "lua") == 0) {
        kind = kLua;
    } else if (std::strcmp(kindName, "new") == 0) {
        kind = kNew;
        persistent = false;
    } else if (std::strcmp(kindName, "new-all") == 0) {
        kind = kNew;
    }
    if (kind == kNone) return luaL_argerror(L, 1, "\"lua\", \"new\" or \"new-all\"");
    luaL_checkstack(L, 4, "fault.run");
    lua_remove(L, 1);
    lua_remove(L, 1);
    const int nargs = lua_gettop(L) - 1;
    Arm(kind, target, persistent);
    const int status = lua_pcall(L, nargs, LUA_MULTRET, 0);
    const long counted = Disarm();
    const int results = lua_gettop(L);
    lua_pushboolean(L, status == LUA_OK);
    lua_pushinteger(L, counted);
    lua_rotate(L, 1, 2);
    return results + 2;
}

// The span of the first loaded object whose path contains name.
Range RangeNamed(const char* name) {
    struct Search {
        const char* name;
        const void* base;
    } search{name, nullptr};
    dl_iterate_phdr(
        [](dl_phdr_info* object, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (object->dlpi_name == nullptr || std::strstr(object->dlpi_name, s->name) == nullptr) return 0;
            for (int i = 0; i < object->dlpi_phnum; ++i) {
                if (object->dlpi_phdr[i].p_type == PT_LOAD) {
                    s->base = reinterpret_cast<const void*>(object->dlpi_addr + object->dlpi_phdr[i].p_vaddr);
                    return 1;
                }
            }
            return 0;
        },
        &search);
    return RangeOf(search.base);
}

int l_module(lua_State* L) {
    g_module = RangeNamed(luaL_checkstring(L, 1));
    lua_pushboolean(L, g_module.begin != 0);
    return 1;
}

int OpenFault(lua_State* L) {
    const luaL_Reg functions[] = {{"run", l_run}, {"module", l_module}, {nullptr, nullptr}};
    luaL_newlib(L, functions);
    return 1;
}

int Traceback(lua_State* L) {
    const char* message = lua_tostring(L, 1);
    luaL_traceback(L, L, message != nullptr ? message : "(error object is not a string)", 1);
    return 1;
}

}  // namespace

// The program's allocation functions: the free below matches the malloc and posix_memalign
// above, whatever the compiler infers from the names.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(size_t size) { return NewBlock(size, OnFailure::Throw); }
void* operator new[](size_t size) { return NewBlock(size, OnFailure::Throw); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return NewBlock(size, OnFailure::Null); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return NewBlock(size, OnFailure::Null); }
void* operator new(size_t size, std::align_val_t alignment) { return NewAligned(size, alignment, OnFailure::Throw); }
void* operator new[](size_t size, std::align_val_t alignment) { return NewAligned(size, alignment, OnFailure::Throw); }
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return NewAligned(size, alignment, OnFailure::Null);
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return NewAligned(size, alignment, OnFailure::Null);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vorfault script.lua\n");
        return 2;
    }
    // The unwinder loads its library at the first backtrace: not in the middle of a decision.
    void* frames[2];
    backtrace(frames, 2);
    g_self = RangeOf(reinterpret_cast<const void*>(&main));
    // By name: the address of one of its symbols may be a copy or a stub in this program.
    g_runtime = RangeNamed("libstdc++");
    if (g_runtime.begin == 0) {
        std::fprintf(stderr, "vorfault: the C++ runtime library is not among the loaded objects\n");
        return 2;
    }

    lua_State* L = lua_newstate(LuaAlloc, nullptr);
    if (L == nullptr) return 1;
    luaL_openlibs(L);
    luaL_requiref(L, "fault", OpenFault, 1);
    lua_pop(L, 1);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "cpath");
    std::string cpath = Platform::NarrowPath(Platform::ExecutableFolder().c_str()) + "?" VOR_LIB_SUFFIX ";";
    if (const char* old = lua_tostring(L, -1)) cpath += old;
    lua_pop(L, 1);
    lua_pushlstring(L, cpath.data(), cpath.size());
    lua_setfield(L, -2, "cpath");
    lua_pop(L, 1);

    lua_pushcfunction(L, Traceback);
    int status = luaL_loadfile(L, argv[1]);
    if (status == LUA_OK) status = lua_pcall(L, 0, 0, 1);
    if (status != LUA_OK) {
        std::fprintf(stderr, "vorfault: %s\n", lua_tostring(L, -1));
    }
    lua_close(L);
    return status == LUA_OK ? 0 : 1;
}
