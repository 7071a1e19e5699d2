#include "HvProcCallbackImpl.h"

#include <cstdio>
#include <cstdlib>

#include "Platform.h"
#include "StringConvertHelper.h"

namespace {

template <int N>
std::string& Field(ProcessRecord& record) {
    return record.fields[N];
}

// The field requests of a process line, in request order.
const FieldSpec<ProcessRecord> kProcessFields[] = {
    {FieldRule::Column1, Field<4>},        {FieldRule::Column2, Field<1>}, {FieldRule::Column3, Field<2>},
    {FieldRule::Columns8ToLast, Field<3>}, {FieldRule::Column8, Field<6>},
};

}  // namespace

uint32_t HvProcCallbackImpl::OnProcess(const wchar_t* line) noexcept {
    try {
        m_vecLines.push_back(ToString(line));
    } catch (...) {
        // exhausted memory: a list without the line is no answer
        m_failed = true;
    }
    return 1;
}

bool HvProcCallbackImpl::GetProcessInfo(std::vector<ProcessRecord>* records, bool wantHostName) {
    records->clear();
    std::string hostName;
    if (wantHostName) RunCommand(kHostNameRequest, &hostName);
    if (hostName.empty()) hostName = "localhost";
    std::printf("Process info size = %d \n", static_cast<int>(m_vecLines.size()));
    ExtractRecords(*this, m_vecLines, kProcessFields, *records, [&](ProcessRecord& record, const std::string& out) {
        // Field 0 is what the line's requests left in the out text.
        record.fields[0] = out;
        record.fields[5] = hostName;
        GetFullPathByPid(std::atoi(record.fields[2].c_str()), &record.fields[7]);
    });
    return true;
}

bool HvProcCallbackImpl::GetFullPathByPid(int32_t pid, std::string* path) {
    std::string found;
    if (!Platform::ProcessImagePath(pid, found)) return false;
    *path = found;
    return true;
}
