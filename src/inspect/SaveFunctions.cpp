// The two saving functions: one line per call (the script's bytes and a line feed) appended to
// the results file or the saved log, under "VorBaseLock" held exclusively. They log nothing; a
// file they may not write is named on standard error, once.
#include <lua.hpp>

#include <string>

#include "CBaseApiContext.h"
#include "InspectFunctions.h"
#include "LuaFrame.h"
#include "Platform.h"
#include "StderrNote.h"

namespace {

int SaveLine(lua_State* L, std::wstring (CBaseApiContext::*pathOf)() const) {
    return LuaGuard(L, nullptr, LuaFailure{nullptr, PushFailureValues<1>}, [&] {
        const char* text = TextArgument(L, 1);
        bool written = false;
        CBaseApiContext* context = CBaseApiContext::GetInstance();
        if (text != nullptr) {
            std::wstring path = (context->*pathOf)();
            std::string line = std::string(text) + '\n';
            HvBase::HvRWLockGuard guard(context->GetLock(), HvBase::LockMode::Exclusive);
            written = context->GetFileHelper().WriteFile(path.c_str(), line.data(),
                                                         static_cast<uint32_t>(line.size()), HvBase::WriteMode::Append);
            // The base library's log says why, but a user who may not write here often may not
            // write that log either.
            if (!written) {
                const std::string refusal = Platform::WriteRefusal(path.c_str());
                if (!refusal.empty()) {
                    StderrNote::SayOnce("cannot save to '" + Platform::NarrowPath(path.c_str()) + "': " + refusal);
                }
            }
        }
        lua_pushnumber(L, written ? 0 : -1);
        return 1;
    });
}

}  // namespace

int RVK_SaveResult(lua_State* L) { return SaveLine(L, &CBaseApiContext::GetResultPath); }

int RVK_Save_log(lua_State* L) { return SaveLine(L, &CBaseApiContext::GetLogPath); }
