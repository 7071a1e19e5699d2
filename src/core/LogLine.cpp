/*
 * Gathers the text of one record and hands it over from the destructor, with the function name in
 * front.
 */
#include "LogLine.h"

#include "LogHelper.h"

LogLine::LogLine(int32_t level, const wchar_t* tag, const wchar_t* function) : m_level(level) {
    if (tag != nullptr) m_tag = tag;
    if (function != nullptr) m_function = function;
}

LogLine::~LogLine() {
    // Destructors are noexcept by default: an exception leaving this one would end the process.
    try {
        _Write();
    } catch (...) {
        // a record that cannot be written is dropped; logging never changes the caller's course
    }
}

LogLine& LogLine::operator<<(const wchar_t* text) {
    if (text != nullptr && IsEnabled()) m_stream << text;
    return *this;
}

bool LogLine::IsEnabled() const { return HvBase::LogHelper::Instance().IsEnabled(m_level); }

const wchar_t* LogLine::_Format() {
    if (!IsEnabled()) return nullptr;
    // Function F with text x gives "[F]x". The member keeps the text alive after the return, while
    // helper.Write uses the pointer.
    m_message = L"[" + m_function + L"]" + m_stream.str();
    return m_message.c_str();
}

void LogLine::_Write() {
    HvBase::LogHelper& helper = HvBase::LogHelper::Instance();
    const wchar_t* line = _Format();
    helper.Write(m_level, m_tag.c_str(), line);
}
