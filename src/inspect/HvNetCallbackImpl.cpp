#include "HvNetCallbackImpl.h"

#include "StringConvertHelper.h"

namespace {

// A lambda without captures converts to the plain function pointer that FieldSpec holds.
#define VOR_FIELD(Record, member) [](Record& r) -> std::string& { return r.member; }

// The field requests of a TCP and of a UDP line, in record order.
const FieldSpec<TcpRecord> kTcpFields[] = {
    {FieldRule::Column6, VOR_FIELD(TcpRecord, state)},
    {FieldRule::Column4Address, VOR_FIELD(TcpRecord, localAddress)},
    {FieldRule::Column4Port, VOR_FIELD(TcpRecord, localPort)},
    {FieldRule::Column5Address, VOR_FIELD(TcpRecord, remoteAddress)},
    {FieldRule::Column5Port, VOR_FIELD(TcpRecord, remotePort)},
    {FieldRule::Column7Slash1, VOR_FIELD(TcpRecord, processId)},
    {FieldRule::Column7Slash2, VOR_FIELD(TcpRecord, program)},
};

const FieldSpec<UdpRecord> kUdpFields[] = {
    {FieldRule::Column4Address, VOR_FIELD(UdpRecord, localAddress)},
    {FieldRule::Column4Port, VOR_FIELD(UdpRecord, localPort)},
    {FieldRule::UdpProcessSlash1, VOR_FIELD(UdpRecord, processId)},
    {FieldRule::UdpProcessSlash2, VOR_FIELD(UdpRecord, program)},
};

#undef VOR_FIELD

}  // namespace

uint32_t HvNetCallbackImpl::OnNetLink(uint32_t, const wchar_t* line) noexcept {
    try {
        m_vecLines.push_back(ToString(line));
    } catch (...) {
        // exhausted memory: a list without the line is no answer
        m_failed = true;
    }
    return 1;
}

// The records pointer must not be null. A line with too few columns still yields a record, with
// empty fields.
bool HvNetCallbackImpl::GetTcpInfo(std::vector<TcpRecord>* records) {
    ExtractRecords(*this, m_vecLines, kTcpFields, *records);
    return true;
}

bool HvNetCallbackImpl::GetUdpInfo(std::vector<UdpRecord>* records) {
    ExtractRecords(*this, m_vecLines, kUdpFields, *records);
    return true;
}
