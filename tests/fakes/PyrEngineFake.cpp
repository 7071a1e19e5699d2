// A scriptable, recording stand-in for the local engine library. It records every call on the
// export, the factory and the engines ("engine<n>#<position> ..."), and, when the base-library
// double is loaded too, notes each line there as "pyr ..." so that one record orders both.
//
// Failures (PyrFake_Fail): "export" (CreateEngineObject answers false and writes nothing),
// "export-written" (writes a factory, answers false), "export-null" (answers true, writes
// nothing), "query" (the factory's QueryInterface answers false), "query-null" (answers true,
// writes nothing), "init", "option" (SetOption answers false), "scan:<path>" (ScanFile answers
// false for that path, after reporting its findings).
// Settings (PyrFake_Set): "find:<path>" = lines "<name>\t<identifier>" reported in that order
// ("(null)" reports a null name); "kill:<path>" = a number handed to ReportKillResult first;
// "probe" = anything: every scan calls the callback's other operations and records their answers;
// "scan-ms" = milliseconds each scan takes, "scan-ms:<path>" those of the scans of that path;
// "init-ms" = milliseconds Init takes; "threads" = anything: every scan records the thread it runs on. PyrFake_MostAtOnce tells the most scans that ran at once.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HvFakeApi.h"
#include "LibraryNames.h"
#include "Platform.h"
#include "PyrEngine.h"
#include "PyrFakeApi.h"
#include "Utf8Text.h"

#if defined(_WIN32)
#define PYRFAKE_EXPORT extern "C" __declspec(dllexport)
#else
#define PYRFAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

class State {
public:
    // Never destroyed: engines may be released by the module after exit-time destructors ran.
    static State& Instance() {
        static State* state = new State();
        return *state;
    }

    void Record(const std::string& line) {
        {
            std::lock_guard<std::recursive_mutex> guard(m_lock);
            m_calls.push_back(line);
        }
        Platform::ModuleHandle base = Platform::FindLoadedModuleA(VorLibraryNames::kBaseLibraryA);
        auto note = reinterpret_cast<HvFakeNoteFn>(Platform::FindEntry(base, HVFAKE_NOTE));
        if (note != nullptr) note(("pyr " + line).c_str());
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
    bool Get(const std::string& key, std::string& value) {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        auto it = m_settings.find(key);
        if (it == m_settings.end()) return false;
        value = it->second;
        return true;
    }
    void Reset() {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_calls.clear();
        m_failures.clear();
        m_settings.clear();
        mostAtOnce = 0;
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        return m_calls;
    }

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

State& S() { return State::Instance(); }

std::string Text(const char* text) {
    if (text == nullptr) return "(null)";
    return *text == '\0' ? "\"\"" : text;
}

std::string Text(const wchar_t* text) {
    if (text == nullptr) return "(null)";
    return *text == L'\0' ? "\"\"" : VorText::WideToUtf8(text, std::wcslen(text));
}

std::string IdText(const PyrEngine::InterfaceId& id) {
    char text[40];
    std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", id.data1, id.data2,
                  id.data3, id.data4[0], id.data4[1], id.data4[2], id.data4[3], id.data4[4], id.data4[5],
                  id.data4[6], id.data4[7]);
    return text;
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

// Counts a scan while it runs, and keeps the most that ran at once.
struct ScanCount {
    ScanCount() {
        int now = ++S().scanning;
        int most = S().mostAtOnce.load();
        while (now > most && !S().mostAtOnce.compare_exchange_weak(most, now)) {
        }
    }
    ~ScanCount() { --S().scanning; }
};

class FakeEngine final : public IEngine2 {
public:
    FakeEngine() : m_name("engine" + std::to_string(++S().serial)) { ++S().alive; }

    uint32_t AddRef() override {
        Record(0, "AddRef");
        return ++m_refs;
    }
    uint32_t Release() override {
        Record(1, "Release");
        uint32_t count = --m_refs;
        if (count == 0) delete this;
        return count;
    }
    bool QueryInterface(PyrEngine::InterfaceId id, void**) override {
        Record(2, "QueryInterface " + IdText(id));
        return false;
    }
    bool Init(const char* folder, const char* configuration) override {
        Record(3, "Init " + Text(folder) + " " + Text(configuration));
        std::string value;
        if (S().Get("init-ms", value)) std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(value)));
        return !S().Failing("init");
    }
    bool Unused4() override { return Record(4, "Unused4"), false; }
    bool ScanFile(const wchar_t* path, ICallBack* callback) override {
        std::string name = Text(path);
        Record(5, "ScanFile " + name);
        ScanCount running;
        std::string value;
        if (S().Get("threads", value)) {
            std::ostringstream thread;
            thread << std::this_thread::get_id();
            Record(5, "on thread " + thread.str());
        }
        if (S().Get("scan-ms:" + name, value) || S().Get("scan-ms", value)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(value)));
        }
        if (callback != nullptr) {
            if (S().Get("probe", value)) Probe(callback);
            if (S().Get("kill:" + name, value)) callback->ReportKillResult(std::stoi(value));
            if (S().Get("find:" + name, value)) {
                std::istringstream lines(value);
                std::string line;
                while (std::getline(lines, line)) {
                    size_t tab = line.find('\t');
                    std::string finding = line.substr(0, tab);
                    uint32_t identifier = tab == std::string::npos ? 0 : static_cast<uint32_t>(std::stoul(line.substr(tab + 1)));
                    int32_t answer = callback->report_find_virus(
                        11, 12, finding == "(null)" ? nullptr : finding.c_str(), identifier, 13);
                    Record(5, "reported " + finding + " -> " + std::to_string(answer));
                }
            }
        }
        return !S().Failing("scan:" + name);
    }
    bool Unused6() override { return Record(6, "Unused6"), false; }
    bool Unused7() override { return Record(7, "Unused7"), false; }
    bool Unused8() override { return Record(8, "Unused8"), false; }
    bool SetOption(int32_t id, const EngineOption* option) override {
        std::string bytes = option != nullptr ? "type=" + std::to_string(option->type) + " value=" + Hex(option->value, 8) : "(null)";
        Record(9, "SetOption " + std::to_string(id) + " " + bytes);
        return !S().Failing("option");
    }

private:
    ~FakeEngine() { --S().alive; }

    void Record(int position, const std::string& what) { S().Record(m_name + "#" + std::to_string(position) + " " + what); }

    // Calls the callback's other operations with arbitrary words and records what they answer.
    void Probe(ICallBack* callback) {
        void* out = &m_refs;
        bool query = callback->QueryInterface(PyrEngine::kEngine2Id, &out);
        std::string answers = "probe qi=" + std::string(query ? "true" : "false") +
                              (out == &m_refs ? " out=untouched" : " out=written");
        answers += " 3=" + std::to_string(callback->Callback3(1, 2, 3, 4));
        answers += " 4=" + std::to_string(callback->Callback4(1, 2, 3, 4, 5, 6));
        callback->Callback5(1, 2);
        answers += " 6=" + std::to_string(callback->Callback6(1, 2));
        callback->Callback7();
        callback->Callback8(1);
        callback->Callback10();
        callback->Callback11();
        uint32_t added = callback->AddRef();
        uint32_t released = callback->Release();
        answers += " addref=" + std::to_string(added) + " release=" + std::to_string(released);
        Record(5, answers);
    }

    std::string m_name;
    std::atomic<uint32_t> m_refs{1};
};

class FakeFactory final : public IEngineObject {
public:
    uint32_t AddRef() override {
        S().Record("factory#0 AddRef");
        return ++m_refs;
    }
    uint32_t Release() override {
        S().Record("factory#1 Release");
        uint32_t count = --m_refs;
        if (count == 0) delete this;
        return count;
    }
    bool QueryInterface(PyrEngine::InterfaceId id, void** out) override {
        S().Record("factory#2 QueryInterface " + IdText(id));
        if (S().Failing("query") || out == nullptr) return false;
        if (S().Failing("query-null")) return true;
        if (id != PyrEngine::kEngine2Id) return false;
        *out = static_cast<IEngine2*>(new FakeEngine());
        return true;
    }

private:
    ~FakeFactory() = default;
    std::atomic<uint32_t> m_refs{1};
};

}  // namespace

PYRFAKE_EXPORT bool CreateEngineObject(IEngineObject** out) {
    S().Record("CreateEngineObject");
    if (out == nullptr || S().Failing("export") || S().Failing("export-null")) return S().Failing("export-null");
    *out = new FakeFactory();
    return !S().Failing("export-written");
}

PYRFAKE_EXPORT void PyrFake_Calls(PyrFakeSink sink, void* context) {
    for (const std::string& line : S().Calls()) sink(context, line.c_str());
}
PYRFAKE_EXPORT void PyrFake_Fail(const char* what) { S().Fail(what); }
PYRFAKE_EXPORT void PyrFake_Set(const char* key, const char* value, size_t length) {
    if (key != nullptr) S().Set(key, value != nullptr ? std::string(value, length) : std::string());
}
PYRFAKE_EXPORT void PyrFake_Reset() { S().Reset(); }
PYRFAKE_EXPORT int PyrFake_Alive() { return S().alive.load(); }
PYRFAKE_EXPORT int PyrFake_MostAtOnce() { return S().mostAtOnce.load(); }
