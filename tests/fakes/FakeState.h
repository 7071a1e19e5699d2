// The shared state of the base-library double: its record, its failures and its settings.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace HvFake {

class State {
public:
    static State& Instance();

    void Record(const std::string& line);
    bool Failing(const std::string& what);
    void Fail(const char* what);
    void Set(const std::string& key, const std::string& value);
    // The setting under key, if any.
    bool Get(const std::string& key, std::string& value);
    // Takes the next character of a queued setting (for answers that change call by call).
    bool Next(const std::string& key, char& value);
    void Reset();
    void Calls(void (*sink)(void*, const char*), void* context);

    // Keeps an object alive until it is released (or "release_all").
    void Adopt(void* object, const std::string& id, std::function<void()> destroy);
    // "#n" for a live object of that id, "wrong-id" for one of another id, "object" otherwise.
    std::string Release(const std::string& id, void* object);
    void ReleaseAll();

private:
    struct Alive {
        std::string id;
        int serial;
        std::function<void()> destroy;
    };
    std::recursive_mutex m_lock;
    std::vector<std::string> m_calls;
    std::set<std::string> m_failures;
    std::map<std::string, std::string> m_settings;
    std::map<void*, Alive> m_alive;
    int m_serial = 0;
};

// Text forms for the record: (null) for a null text, "" for an empty one.
std::string Text(const wchar_t* text);
std::string Text(const char* text);

// What the component objects of both doubles share: "<id>#<position>", recording an
// operation (false when it is told to fail), the entries an enumeration reports, the answers
// a callback gave.
std::string Key(const char* id, int position);
bool Op(const char* id, int position, const std::string& args = std::string());
std::string Flag(bool flag);
std::vector<std::string> Split(const std::string& text, char separator);
std::wstring Wide(const std::string& text);
std::vector<std::vector<std::string>> Entries(const char* id, int position);
void NoteAnswer(const char* id, int position, uint32_t answer);

// Makes the object of a component id, or null for an id the double does not know.
void* MakeComponent(const std::string& id);

}  // namespace HvFake
