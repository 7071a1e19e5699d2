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
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "PyrEngine.h"
#include "PyrFakeState.h"

namespace {

using PyrFake::S;
using PyrFake::Text;
using PyrFake::Hex;

std::string IdText(const PyrEngine::InterfaceId& id) {
    char text[40];
    std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", id.data1, id.data2,
                  id.data3, id.data4[0], id.data4[1], id.data4[2], id.data4[3], id.data4[4], id.data4[5],
                  id.data4[6], id.data4[7]);
    return text;
}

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
        PyrFake::InitWait();
        return !S().Failing("init");
    }
    bool Unused4() override { return Record(4, "Unused4"), false; }
    bool ScanFile(const wchar_t* path, ICallBack* callback) override {
        std::string name = Text(path);
        Record(5, "ScanFile " + name);
        PyrFake::ScanCount running;
        std::string thread = PyrFake::ScanThreadLine();
        if (!thread.empty()) Record(5, thread);
        PyrFake::ScanWait(name);
        std::string value;
        if (callback != nullptr) {
            if (S().Get("probe", value)) Probe(callback);
            if (S().Get("kill:" + name, value)) callback->ReportKillResult(std::stoi(value));
            for (const PyrFake::Finding& finding : PyrFake::FindingsFor(name)) {
                int32_t answer = callback->report_find_virus(11, 12, finding.Name(), finding.identifier, 13);
                Record(5, "reported " + finding.name + " -> " + std::to_string(answer));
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
