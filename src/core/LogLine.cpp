#include "LogLine.h"

#include "LogHelper.h"

// A record that cannot be made for want of memory is dropped: logging never changes the
// caller's course.
LogLine::LogLine(int32_t level, const wchar_t* tag, const wchar_t* function) : m_level(level) {
    try {
        if (tag != nullptr) m_tag = tag;
        if (function != nullptr) m_function = function;
    } catch (...) {
        m_dropped = true;
    }
}

LogLine::~LogLine() {
    try {
        Write();
    } catch (...) {
        // a record that cannot be written is dropped; logging never changes the caller's course
    }
}

LogLine& LogLine::operator<<(const wchar_t* text) noexcept {
    try {
        if (text != nullptr && !m_dropped && IsEnabled()) m_stream << text;
    } catch (...) {
        m_dropped = true;
    }
    return *this;
}

bool LogLine::IsEnabled() const { return HvBase::LogHelper::Instance().IsEnabled(m_level); }

const wchar_t* LogLine::Format() {
    if (!IsEnabled()) return nullptr;
    m_message = L"[" + m_function + L"]" + m_stream.str();
    return m_message.c_str();
}

void LogLine::Write() {
    // A text cut short (the stream failed to grow) is not written as if it were whole.
    if (m_dropped || m_stream.bad()) return;
    HvBase::LogHelper& helper = HvBase::LogHelper::Instance();
    const wchar_t* line = Format();
    helper.Write(m_level, m_tag.c_str(), line);
}
