#include "LogObject.h"

#include <cwchar>

#include "LogFile.h"
#include "Utf8Text.h"

namespace HvBaseLib {

namespace {

std::string Narrow(const wchar_t* text) {
    return text == nullptr ? std::string() : VorText::WideToUtf8(text, std::wcslen(text));
}

}  // namespace

LogObject::LogObject()
    : m_threshold(VorLog::ThresholdFromEnvironment()),
      m_path(VorLog::PathFromEnvironment()),
      m_limit(VorLog::SizeLimitFromEnvironment()) {}

bool LogObject::IsEnabled(int32_t level) { return level >= m_threshold; }

void LogObject::Write(int32_t level, const wchar_t* tag, const wchar_t* line) {
    // The module passes no line for a disabled level; a line below the threshold from any
    // other caller is dropped the same way, so that the threshold alone decides what is kept.
    if (line == nullptr || !IsEnabled(level)) return;
    try {
        const std::string narrowTag = Narrow(tag);
        // The records of every call of the module come through here: this is where a log that
        // cannot be had is said on standard error, once for the process.
        VorLog::AppendRecord(m_path, VorLog::FormatRecord(level, narrowTag.c_str(), Narrow(line)), m_limit,
                             VorLog::Unwritable::SayWhy);
    } catch (...) {
        // a line that cannot be made is dropped; logging never fails the caller
    }
}

}  // namespace HvBaseLib
