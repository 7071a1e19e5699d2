// "id.hv.log.info.001": the module's log. Records at or above a threshold (2 unless
// HVBASE_LOG_LEVEL says otherwise) go, one line each, to the file HVBASE_LOG_FILE names, by
// default "local_log/hvbase.log" in the host folder; "-" names standard error. Past
// HVBASE_LOG_MAX bytes (16 MiB unless set, 0 for no bound) the file is moved to "<file>.1". The records go
// through the writer the other run-time libraries use too (LogFile.h), so all share one file.
#pragma once

#include <cstdint>
#include <string>

#include "HvBaseObjects.h"
#include "LogFile.h"

namespace HvBaseLib {

class LogObject final : public HvBase::ILogObject {
public:
    // The environment is read here, once: an object keeps its threshold and destination.
    LogObject();

    bool IsEnabled(int32_t level) override;
    bool Unused1() override { return false; }
    bool Unused2() override { return false; }
    void Write(int32_t level, const wchar_t* tag, const wchar_t* line) override;

private:
    int32_t m_threshold = VorLog::kDefaultThreshold;
    std::string m_path;
    uint64_t m_limit = VorLog::kDefaultSizeLimit;
};

}  // namespace HvBaseLib
