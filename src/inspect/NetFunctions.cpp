// The connection lists: the network component reports one line per TCP connection or UDP
// endpoint; each line becomes a row. No lock is taken.
#include <lua.hpp>

#include "CBaseApiContext.h"
#include "HvNetCallbackImpl.h"
#include "InspectFunctions.h"
#include "LogLine.h"
#include "LuaFrame.h"
#include "RowTable.h"

namespace {

// The kind given to EnumNetLink has to agree with the extract method passed beside it, since each
// method reads different columns.
constexpr int32_t kTcp = 1;
constexpr int32_t kUdp = 2;

template <class Record, class Extract, class Fields>
int NetRows(lua_State* L, const FunctionTexts& texts, int32_t kind, Extract extract, int fieldCount, Fields fields) {
    const wchar_t* failure = L"EnumNetLink failed.";
    return LuaGuard(L, &texts, LuaFailure{failure, PushFailureValues<2>}, [&] {
        VOR_LOG_INFO(texts.name, texts.enter);
        HvNetCallbackImpl callback;
        CBaseApiContext* context = CBaseApiContext::GetInstance();
        const bool listed = context->GetNetHelper().EnumNetLink(kind, &callback);
        // a line lost for want of memory fails the call as any exhausted allocation does
        if (callback.Failed()) return kFail;
        if (!listed) {
            VOR_LOG_ERROR(texts.name, failure);
            lua_pushnumber(L, -1);
            lua_pushnil(L);
            return 2;
        }
        std::vector<Record> records;
        (callback.*extract)(&records);
        const int pushed = ProtectedPush(L, [&](lua_State* state) {
            lua_pushnumber(state, 0);
            PushRowTable(state, records, fieldCount, [&](lua_State* s, const Record& record, int j) {
                PushText(s, record.*(fields[j]));
            });
        });
        VOR_LOG_INFO(texts.name, texts.leave);
        return pushed;
    });
}

// The position here is the key the script sees: state is 0, program is 6. NetRows receives a bare
// pointer, so the 7 passed by RVK_GetTcpInfo must match the number of entries.
std::string TcpRecord::*const kTcpColumns[] = {&TcpRecord::state,      &TcpRecord::localAddress,
                                               &TcpRecord::localPort,  &TcpRecord::remoteAddress,
                                               &TcpRecord::remotePort, &TcpRecord::processId,
                                               &TcpRecord::program};
// With four entries the process id is at key 2, whereas a TCP row has it at key 5.
std::string UdpRecord::*const kUdpColumns[] = {&UdpRecord::localAddress, &UdpRecord::localPort,
                                               &UdpRecord::processId, &UdpRecord::program};

}  // namespace

int RVK_GetTcpInfo(lua_State* L) {
    return NetRows<TcpRecord>(L, VOR_FUNCTION_TEXTS(RVK_GetTcpInfo), kTcp, &HvNetCallbackImpl::GetTcpInfo, 7,
                              kTcpColumns);
}

int RVK_GetUdpInfo(lua_State* L) {
    return NetRows<UdpRecord>(L, VOR_FUNCTION_TEXTS(RVK_GetUdpInfo), kUdp, &HvNetCallbackImpl::GetUdpInfo, 4,
                              kUdpColumns);
}
