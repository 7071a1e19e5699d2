// One log record, made on the stack as a temporary of one statement: the text streamed into it
// reaches the base library's log object when the record goes out of scope.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

class LogLine {
public:
    static constexpr int32_t kInfo = 2;
    static constexpr int32_t kError = 5;

    LogLine(int32_t level, const wchar_t* tag, const wchar_t* function);
    ~LogLine();
    LogLine(const LogLine&) = delete;
    LogLine& operator=(const LogLine&) = delete;

    // Appends text only while the record's level is enabled.
    LogLine& operator<<(const wchar_t* text) noexcept;
    bool IsEnabled() const;

private:
    const wchar_t* Format();
    void Write();

    std::wostringstream m_stream;
    std::wstring m_message;
    std::wstring m_tag;
    std::wstring m_function;
    int32_t m_level;
    bool m_dropped = false;  // the record could not be made: nothing is written
};

class LogInfoLine : public LogLine {
public:
    LogInfoLine(const wchar_t* tag, const wchar_t* function) : LogLine(kInfo, tag, function) {}
};

class LogErrorLine : public LogLine {
public:
    LogErrorLine(const wchar_t* tag, const wchar_t* function) : LogLine(kError, tag, function) {}
};

// The tag of every record of the module.
constexpr const wchar_t* kLogTag = L"VorBaseApi";

#define VOR_LOG_INFO(function, text) LogInfoLine(kLogTag, function) << (text)
#define VOR_LOG_ERROR(function, text) LogErrorLine(kLogTag, function) << (text)
