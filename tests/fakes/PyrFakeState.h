// The shared state of the engine-library doubles (the C++ one and the foreign one): their
// store, its counts, and what both do at a scan, behind the control exports of PyrFakeApi.h.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FakeStore.h"

#if defined(_WIN32)
#define PYRFAKE_EXPORT extern "C" __declspec(dllexport)
#else
#define PYRFAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace PyrFake {

class State : public Fakes::Store {
public:
    // Never destroyed: engines may be released by the module after exit-time destructors ran.
    static State& Instance();

    // Records a line, and notes it as "pyr ..." in the base double when one is loaded, so that
    // one record orders both.
    void Record(const std::string& line);
    // Forgets the record, every failure, every setting and the most scans at once.
    void Reset();

    std::atomic<int> alive{0};
    std::atomic<int> serial{0};
    std::atomic<int> scanning{0};
    std::atomic<int> mostAtOnce{0};
};

inline State& S() { return State::Instance(); }

using Fakes::Text;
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
