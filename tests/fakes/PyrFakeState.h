// The shared state of the engine-library doubles (the C++ one and the foreign one): their
// record, failures and settings, behind the control exports of PyrFakeApi.h.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#if defined(_WIN32)
#define PYRFAKE_EXPORT extern "C" __declspec(dllexport)
#else
#define PYRFAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace PyrFake {

class State {
public:
    // Never destroyed: engines may be released by the module after exit-time destructors ran.
    static State& Instance();

    // Records a line, and notes it as "pyr ..." in the base double when one is loaded, so that
    // one record orders both.
    void Record(const std::string& line);
    bool Failing(const std::string& what);
    void Fail(const char* what);
    void Set(const std::string& key, const std::string& value);
    bool Get(const std::string& key, std::string& value);
    void Reset();
    std::vector<std::string> Calls();

    std::atomic<int> alive{0};
    std::atomic<int> serial{0};
    std::atomic<int> scanning{0};
    std::atomic<int> mostAtOnce{0};

private:
    std::recursive_mutex m_lock;
    std::vector<std::string> m_calls;
    std::set<std::string> m_failures;
    std::map<std::string, std::string> m_settings;
};

inline State& S() { return State::Instance(); }

// Text forms for the record: (null) for a null text, "" for an empty one.
std::string Text(const char* text);
std::string Text(const wchar_t* text);
std::string Hex(const uint8_t* bytes, size_t count);

// Counts a scan while it runs, and keeps the most that ran at once (PyrFake_MostAtOnce).
struct ScanCount {
    ScanCount();
    ~ScanCount();
};

// What both doubles do at the start of a scan of name: the line to record when "threads" is
// set (the thread it runs on; empty otherwise), and the wait that "scan-ms:<name>" or
// "scan-ms" asks for.
std::string ScanThreadLine();
void ScanWait(const std::string& name);
// The wait "init-ms" asks of Init.
void InitWait();

// The findings "find:<path>" asks a scan of path to report, in order: "<name>\t<identifier>"
// lines, "(null)" standing for a null name.
struct Finding {
    std::string name;
    uint32_t identifier;
    const char* Name() const { return name == "(null)" ? nullptr : name.c_str(); }
};
std::vector<Finding> FindingsFor(const std::string& path);

}  // namespace PyrFake
