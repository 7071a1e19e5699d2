#include "LogObject.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <ctime>

#include "HostPath.h"
#include "LogSink.h"
#include "Utf8Text.h"

namespace HvBaseLib {

namespace {

int32_t ThresholdFromEnvironment() {
    const char* text = std::getenv(LogObject::kLevelVariable);
    if (text == nullptr || *text == '\0') return LogObject::kDefaultThreshold;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    // A value that is not a whole number keeps the default rather than silencing the log.
    if (*end != '\0' || value < INT32_MIN || value > INT32_MAX) return LogObject::kDefaultThreshold;
    return static_cast<int32_t>(value);
}

std::string PathFromEnvironment() {
    const char* path = std::getenv(LogObject::kFileVariable);
    if (path != nullptr && *path != '\0') return path;
    // Should /proc be unreadable, the relative name lands in the current folder instead.
    return HostPath::HostFolder() + LogObject::kDefaultFile;
}

// Wide text as UTF-8, kept on one line: a trailing line break is dropped (the line gets its
// own) and inner ones become spaces, so that every record stays exactly one line of the file.
std::string OneLine(const wchar_t* text) {
    if (text == nullptr) return std::string();
    std::string narrow = VorText::WideToUtf8(text, std::wcslen(text));
    while (!narrow.empty() && (narrow.back() == '\n' || narrow.back() == '\r')) narrow.pop_back();
    for (char& c : narrow) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return narrow;
}

// "2024-05-17 09:41:07.123", local time.
std::string TimeStamp() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    if (millis < 0) millis += 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(millis));
    return text;
}

// The line Write appends, terminator included: time stamp, level, tag, text.
std::string FormatLine(int32_t level, const wchar_t* tag, const wchar_t* line) {
    std::string text = TimeStamp();
    text += " [";
    text += std::to_string(level);
    text += "] ";
    text += OneLine(tag);
    text += ": ";
    text += OneLine(line);
    text += '\n';
    return text;
}

}  // namespace

LogObject::LogObject() : m_threshold(ThresholdFromEnvironment()), m_path(PathFromEnvironment()) {}

bool LogObject::IsEnabled(int32_t level) { return level >= m_threshold; }

void LogObject::Write(int32_t level, const wchar_t* tag, const wchar_t* line) {
    // The module passes no line for a disabled level; a line below the threshold from any
    // other caller is dropped the same way, so that the threshold alone decides what is kept.
    if (line == nullptr || !IsEnabled(level)) return;
    try {
        LogSink::Instance().Append(m_path, FormatLine(level, tag, line));
    } catch (...) {
        // a line that cannot be made is dropped; logging never fails the caller
    }
}

}  // namespace HvBaseLib
