// The process-wide wrapper of the base library's log object.
#pragma once

#include "HvBaseObjects.h"

namespace HvBase {

class LogHelper {
public:
    // Made on first use (the first log record of the process) and never destroyed.
    static LogHelper& Instance();

    LogHelper();
    LogHelper(const LogHelper&) = delete;
    LogHelper& operator=(const LogHelper&) = delete;

    bool IsEnabled(int32_t level) const;
    // line is null when the level is disabled; without a log object nothing is called.
    void Write(int32_t level, const wchar_t* tag, const wchar_t* line) const;

private:
    bool Create();

    ILogObject* m_pLog = nullptr;
};

}  // namespace HvBase
