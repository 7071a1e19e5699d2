// The Lua functions of the local scan engine: create an engine and hand out its handle, set an
// option, scan a target into the findings JSON, release the engine. Creation runs outside every
// lock; the registry and the calls on a registered binding run under PyrEngineGuard.
#include <lua.hpp>

#include <memory>
#include <mutex>
#include <string>

#include "AppFolder.h"
#include "CBaseApiContext.h"
#include "CVirusScanImpl.h"
#include "EngineRegistries.h"
#include "EngineUnload.h"
#include "LogLine.h"
#include "LuaFrame.h"
#include "PyrEngineGuard.h"
#include "ScanFunctions.h"

namespace {

PyrEngineRegistry& LocalEngines(CBaseApiContext* context) { return context->GetEngineRegistries()->local; }

// Runs use on the binding of handle while "VorBaseLock" is held shared, from the look-up to
// the end of the call, so that no release deletes it meanwhile; false when no engine has it.
template <class Use>
bool WithEngine(CBaseApiContext* context, int64_t handle, Use use) {
    PyrEngineGuard guard(context, HvBase::LockMode::Shared);
    CVirusScanImpl* binding = LocalEngines(context).Find(handle);
    if (binding == nullptr) return false;
    use(*binding);
    return true;
}

// Serialises the creations of the shared engine of the process.
std::mutex& SharedCreationLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

int RVK_PYRCreateEnginObj(lua_State* L) {
    const FunctionTexts texts = VOR_FUNCTION_TEXTS(RVK_PYRCreateEnginObj);
    return LuaGuard(L, &texts, LuaFailure{nullptr, PushFailureValues<2>}, [&] {
        VOR_LOG_INFO(texts.name, texts.enter);
        const bool sharedMode = Low32Argument(L, 1) == 1;
        // Callers asking for the shared engine at the same time wait for the one that makes it
        // and then get its handle: an engine holds its whole signature database. Private
        // creations never take this lock.
        std::unique_lock<std::mutex> sharedCreation;
        if (sharedMode) {
            CBaseApiContext* context = CBaseApiContext::GetInstance();
            sharedCreation = std::unique_lock<std::mutex>(SharedCreationLock());
            int64_t existing = 0;
            {
                PyrEngineGuard guard(context, HvBase::LockMode::Shared);
                existing = LocalEngines(context).GetSharedHandle();
            }
            if (existing != 0) {
                lua_pushnumber(L, 0);
                lua_pushinteger(L, existing);
                VOR_LOG_INFO(texts.name, texts.leave);
                return 2;
            }
        }
        // Owned here until the registry takes it, so that no way out loses it.
        std::unique_ptr<CVirusScanImpl> binding(new CVirusScanImpl());
        if (!binding->CreateEngine(AppFolder().GetPath(L"dll").c_str(), nullptr)) {
            binding.reset();
            lua_pushnumber(L, -1);
            lua_pushnil(L);
            VOR_LOG_INFO(texts.name, texts.leave);
            return 2;
        }
        const int64_t handle = binding->GetHandle();
        lua_pushnumber(L, 0);
        lua_pushinteger(L, handle);
        CBaseApiContext* context = CBaseApiContext::GetInstance();
        {
            PyrEngineGuard guard(context, HvBase::LockMode::Exclusive);
            LocalEngines(context).Add(binding.get());
            ArrangeEngineReleaseAtUnload(context);
            binding.release();
            if (sharedMode) LocalEngines(context).SetSharedHandle(handle);
        }
        VOR_LOG_INFO(texts.name, texts.leave);
        return 2;
    });
}

int RVK_PYRSetConfig(lua_State* L) {
    const FunctionTexts texts = VOR_FUNCTION_TEXTS(RVK_PYRSetConfig);
    return LuaGuard(L, &texts, LuaFailure{nullptr, PushFailureValues<1>}, [&] {
        VOR_LOG_INFO(texts.name, texts.enter);
        const int64_t handle = IntegerArgument(L, 1);
        const int32_t id = Low32Argument(L, 2);
        const uint64_t value = static_cast<uint64_t>(IntegerArgument(L, 3));
        CBaseApiContext* context = CBaseApiContext::GetInstance();
        bool ok = false;
        bool found = WithEngine(context, handle, [&](CVirusScanImpl& binding) { ok = binding.SetConfig(id, value); });
        lua_pushnumber(L, found && ok ? 0 : -1);
        if (!found) return 1;  // an unknown handle leaves without the exit line
        VOR_LOG_INFO(texts.name, texts.leave);
        return 1;
    });
}

int RVK_PYRScanFile(lua_State* L) {
    const FunctionTexts texts = VOR_FUNCTION_TEXTS(RVK_PYRScanFile);
    const wchar_t* failure = L"Scan file failed.";
    return LuaGuard(L, &texts, LuaFailure{failure, PushFailureValues<2>}, [&] {
        VOR_LOG_INFO(texts.name, texts.enter);
        const int64_t handle = IntegerArgument(L, 1);
        const char* text = TextArgument(L, 2);
        const bool haveTarget = text != nullptr;
        const std::string target = haveTarget ? text : "";
        std::string output;
        CBaseApiContext* context = CBaseApiContext::GetInstance();
        bool ok = false;
        bool found = WithEngine(context, handle, [&](CVirusScanImpl& binding) {
            ok = binding.ScanFile(haveTarget ? target.c_str() : nullptr, &output);
        });
        if (!found) {
            lua_pushnumber(L, -1);
            lua_pushnil(L);
            return 2;  // an unknown handle leaves without the exit line
        }
        // A findings JSON the failed scan may have written is not handed out.
        if (!ok) return kFail;
        const int pushed = PushStatusAndText(L, 0, output);
        VOR_LOG_INFO(texts.name, texts.leave);
        return pushed;
    });
}

int RVK_PYRReleaseEnginObj(lua_State* L) {
    const FunctionTexts texts = VOR_FUNCTION_TEXTS(RVK_PYRReleaseEnginObj);
    return LuaGuard(L, &texts, LuaFailure{nullptr, PushFailureValues<1>}, [&] {
        VOR_LOG_INFO(texts.name, texts.enter);
        const int64_t handle = IntegerArgument(L, 1);
        CBaseApiContext* context = CBaseApiContext::GetInstance();
        {
            PyrEngineGuard guard(context, HvBase::LockMode::Exclusive);
            PyrEngineRegistry& engines = LocalEngines(context);
            if (engines.Remove(handle)) {
                if (handle == engines.GetSharedHandle()) engines.SetSharedHandle(0);
                lua_pushnumber(L, 0);
            } else {
                lua_pushnumber(L, -1);
            }
        }
        VOR_LOG_INFO(texts.name, texts.leave);
        return 1;
    });
}
