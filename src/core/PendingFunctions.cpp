// Lua functions that are not built yet. Each keeps the frame of a built function (entry text,
// the module context, exit text) and answers its failure values: status -1, and nil where the
// function has a second result.
#include <lua.hpp>

#include "CBaseApiContext.h"
#include "LogLine.h"
#include "LuaFrame.h"
#include "LuaFunctions.h"

namespace {

enum Frame { kLogged, kSilent, kNoContext };

int Pending(lua_State* L, const FunctionTexts& texts, int results, Frame frame) {
    return LuaGuard(L, results, [&] {
        if (frame != kSilent) VOR_LOG_INFO(texts.name, texts.enter);
        if (frame != kNoContext) CBaseApiContext::GetInstance();
        PushFailure(L, results);
        if (frame != kSilent) VOR_LOG_INFO(texts.name, texts.leave);
        return results;
    });
}

}  // namespace

#define VOR_PENDING(name, results, frame) \
    int name(lua_State* L) { return Pending(L, VOR_FUNCTION_TEXTS(name), results, frame); }

