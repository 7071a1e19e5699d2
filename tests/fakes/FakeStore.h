// What every recording double keeps, behind one lock: its record, the failures it is told to
// give and its settings. Each double's state builds on it with what is its own (where else a
// record line goes, the objects it keeps alive, its counts) and with its own control exports.
#pragma once

#include <cwchar>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Utf8Text.h"

namespace Fakes {

class Store {
public:
    // Appends a line to the record.
    void Append(const std::string& line) {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_calls.push_back(line);
    }
    // The record, oldest line first.
    std::vector<std::string> Calls() {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        return m_calls;
    }
    bool Failing(const std::string& what) {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        return m_failures.count(what) != 0;
    }
    void Fail(const char* what) {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (what != nullptr) m_failures.insert(what);
    }
    void Set(const std::string& key, const std::string& value) {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_settings[key] = value;
    }
    // The setting under key, if any.
    bool Get(const std::string& key, std::string& value) {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        auto it = m_settings.find(key);
        if (it == m_settings.end()) return false;
        value = it->second;
        return true;
    }
    // Takes the next character of a queued setting (for answers that change call by call).
    bool Next(const std::string& key, char& value) {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        auto it = m_settings.find(key);
        if (it == m_settings.end() || it->second.empty()) return false;
        value = it->second[0];
        it->second.erase(0, 1);
        return true;
    }
    // Forgets the record, every failure and every setting.
    void Reset() {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_calls.clear();
        m_failures.clear();
        m_settings.clear();
    }

protected:
    // Recursive: a double's own state takes it around its own steps as well.
    std::recursive_mutex m_lock;

private:
    std::vector<std::string> m_calls;
    std::set<std::string> m_failures;
    std::map<std::string, std::string> m_settings;
};

// Text forms for the record: (null) for a null text, "" for an empty one, so that an empty
// text stands apart from no argument at all.
inline std::string Text(const char* text) {
    if (text == nullptr) return "(null)";
    return *text == '\0' ? "\"\"" : text;
}

inline std::string Text(const wchar_t* text) {
    if (text == nullptr) return "(null)";
    return *text == L'\0' ? "\"\"" : VorText::WideToUtf8(text, std::wcslen(text));
}

}  // namespace Fakes
