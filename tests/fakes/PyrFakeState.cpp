#include "PyrFakeState.h"

#include <chrono>
#include <sstream>
#include <thread>

#include "HvFakeApi.h"
#include "LibraryNames.h"
#include "Platform.h"
#include "PyrFakeApi.h"

namespace PyrFake {

State& State::Instance() {
    // Never deleted, so calls arriving during static destruction still find a live state.
    static State* state = new State();
    return *state;
}

void State::Record(const std::string& line) {
    Append(line);
    Platform::ModuleHandle base = Platform::FindLoadedModuleA(VorLibraryNames::kBaseLibraryA);
    auto note = reinterpret_cast<HvFakeNoteFn>(Platform::FindEntry(base, HVFAKE_NOTE));
    if (note != nullptr) note(("pyr " + line).c_str());
}

void State::Reset() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    Store::Reset();
    mostAtOnce = 0;
}

std::string Hex(const uint8_t* bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < count; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}

ScanCount::ScanCount() {
    int now = ++S().scanning;
    int most = S().mostAtOnce.load();
    // A failed exchange reloads most. With now 3 and most 2, if another thread stores 4 first,
    // most becomes 4 and the loop ends without lowering the peak.
    while (now > most && !S().mostAtOnce.compare_exchange_weak(most, now)) {
    }
}

ScanCount::~ScanCount() { --S().scanning; }

std::string ScanThreadLine() {
    std::string value;
    if (!S().Get("threads", value)) return std::string();
    std::ostringstream thread;
    thread << std::this_thread::get_id();
    return "on thread " + thread.str();
}

void ScanWait(const std::string& name) {
    std::string value;
    // The path's own setting wins; the general one is read only when that is absent.
    if (S().Get("scan-ms:" + name, value) || S().Get("scan-ms", value)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(value)));
    }
}

std::vector<Finding> FindingsFor(const std::string& path) {
    std::vector<Finding> findings;
    std::string value;
    if (!S().Get("find:" + path, value)) return findings;
    std::istringstream lines(value);
    std::string line;
    while (std::getline(lines, line)) {
        size_t tab = line.find('\t');
        // "Abc\t7" gives name "Abc" and identifier 7. Without a tab the whole line is the name and
        // the identifier is 0; text after a tab must start with a number, or stoul throws.
        uint32_t identifier = tab == std::string::npos ? 0 : static_cast<uint32_t>(std::stoul(line.substr(tab + 1)));
        findings.push_back({line.substr(0, tab), identifier});
    }
    return findings;
}

void InitWait() {
    std::string value;
    if (S().Get("init-ms", value)) std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(value)));
}

}  // namespace PyrFake

PYRFAKE_EXPORT void PyrFake_Calls(PyrFakeSink sink, void* context) {
    for (const std::string& line : PyrFake::S().Calls()) sink(context, line.c_str());
}
PYRFAKE_EXPORT void PyrFake_Fail(const char* what) { PyrFake::S().Fail(what); }
PYRFAKE_EXPORT void PyrFake_Set(const char* key, const char* value, size_t length) {
    // A null value is stored as an empty string, which still counts as set for switches such as
    // "probe" and "threads".
    if (key != nullptr) PyrFake::S().Set(key, value != nullptr ? std::string(value, length) : std::string());
}
PYRFAKE_EXPORT void PyrFake_Reset() { PyrFake::S().Reset(); }
PYRFAKE_EXPORT int PyrFake_Alive() { return PyrFake::S().alive.load(); }
PYRFAKE_EXPORT int PyrFake_MostAtOnce() { return PyrFake::S().mostAtOnce.load(); }
