/*
 * Creates the log object once, in the constructor, and forwards level checks and lines to it; a
 * failed creation is not tried again, so the process then logs nothing.
 */
#include "LogHelper.h"

#include "ComponentObject.h"
#include "ProcessLifetime.h"

namespace HvBase {

LogHelper& LogHelper::Instance() {
    static LogHelper* instance = KeepForProcess(new LogHelper());
    return *instance;
}

LogHelper::LogHelper() { Create(); }

bool LogHelper::Create() { return CreateComponent(ComponentId::kLog, m_pLog, nullptr); }

bool LogHelper::IsEnabled(int32_t level) const { return m_pLog != nullptr && m_pLog->IsEnabled(level); }

void LogHelper::Write(int32_t level, const wchar_t* tag, const wchar_t* line) const {
    if (m_pLog != nullptr) m_pLog->Write(level, tag, line);
}

}  // namespace HvBase
