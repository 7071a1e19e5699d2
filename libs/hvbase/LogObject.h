// "id.hv.log.info.001": the module's log. Records at or above a threshold (2 unless
// HVBASE_LOG_LEVEL says otherwise) go, one line each, to the file HVBASE_LOG_FILE names, by
// default "local_log/hvbase.log" in the host folder; "-" names standard error.
#pragma once

#include <cstdint>
#include <string>

#include "HvBaseObjects.h"

namespace HvBaseLib {

class LogObject final : public HvBase::ILogObject {
public:
    static constexpr int32_t kDefaultThreshold = 2;
    static constexpr const char* kLevelVariable = "HVBASE_LOG_LEVEL";
    static constexpr const char* kFileVariable = "HVBASE_LOG_FILE";
    static constexpr const char* kDefaultFile = "local_log/hvbase.log";

    // The environment is read here, once: an object keeps its threshold and destination.
    LogObject();

    bool IsEnabled(int32_t level) override;
    bool Unused1() override { return false; }
    bool Unused2() override { return false; }
    void Write(int32_t level, const wchar_t* tag, const wchar_t* line) override;

private:
    int32_t m_threshold = kDefaultThreshold;
    std::string m_path;
};

}  // namespace HvBaseLib
