/*
 * Keeps one process-wide state in which component objects record their operations, look up
 * configured failures and settings, and are held alive until released. Op writes the record line
 * first and then decides the outcome, so a failing operation is still recorded. Live objects and
 * their serial numbers outlast Reset, which clears only what the base store holds.
 */
#include "FakeState.h"

#include "HvFakeApi.h"
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include "Utf8Text.h"

namespace HvFake {

// Never destroyed: at process exit the module's loader may still call in ("release_all") after
// this library's own exit-time destructors have run.
State& State::Instance() {
    static State* state = new State();
#if defined(__SANITIZE_ADDRESS__)
    // A static initialiser, so the leak checker is told once and not on every call.
    static bool ignored = (__lsan_ignore_object(state), true);
    (void)ignored;
#endif
    return *state;
}

void State::Record(const std::string& line) {
    // Under the lock, so that the file has the lines in the record's order.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Append takes the same lock again, which works only because the mutex is recursive.
    Append(line);
    AppendRecordFile(line);
}

void State::Calls(void (*sink)(void*, const char*), void* context) {
    // Walks a copy of the record, so the sink runs without the lock; each text pointer lasts only
    // for its own call.
    for (const std::string& line : Store::Calls()) sink(context, line.c_str());
}

void State::Adopt(void* object, const std::string& id, std::function<void()> destroy) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_alive[object] = Alive{id, ++m_serial, std::move(destroy)};
}

std::string State::Release(const std::string& id, void* object) {
    std::function<void()> destroy;
    std::string what = "object";
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        auto it = m_alive.find(object);
        if (it == m_alive.end()) return what;
        // A mismatched id leaves the object alive and still registered.
        if (it->second.id != id) return "wrong-id";
        what = "#" + std::to_string(it->second.serial);
        destroy = std::move(it->second.destroy);
        m_alive.erase(it);
    }
    // Runs after the lock is dropped and the entry erased, so a destructor may call back into the
    // state.
    destroy();
    return what;
}

void State::ReleaseAll() {
    std::map<void*, Alive> doomed;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        doomed.swap(m_alive);
    }
    // Goes in address order, not adoption order.
    for (auto& entry : doomed) entry.second.destroy();
}

std::string Key(const char* id, int position) { return std::string(id) + "#" + std::to_string(position); }

bool Op(const char* id, int position, const std::string& args) {
    std::string key = Key(id, position);
    std::string line = args.empty() ? key : key + " " + args;
    State::Instance().Record(line);
    // With key "x#3" and args "7", "op:x#3" fails every such call, "op:x#3 7" only those with
    // these arguments.
    return !State::Instance().Failing("op:" + key) && !State::Instance().Failing("op:" + line);
}

std::string Flag(bool flag) { return flag ? "true" : "false"; }

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        // Empty parts are kept: "a||b" gives three parts, and an empty text gives one.
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

std::wstring Wide(const std::string& text) { return VorText::Utf8ToWide(text); }

// The entries configured for an enumeration, each cut into its parts.
std::vector<std::vector<std::string>> Entries(const char* id, int position) {
    std::vector<std::vector<std::string>> entries;
    std::string text;
    if (!State::Instance().Get("report:" + Key(id, position), text) || text.empty()) return entries;
    for (const std::string& line : Split(text, '\n')) entries.push_back(Split(line, '|'));
    return entries;
}

void NoteAnswer(const char* id, int position, uint32_t answer) {
    std::string key = "answers:" + Key(id, position);
    std::string answers;
    State::Instance().Get(key, answers);
    // Answers are joined without a separator: 1, 0, 1 is stored as "101".
    State::Instance().Set(key, answers + std::to_string(answer));
}

}  // namespace HvFake
