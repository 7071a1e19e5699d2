// The local engine library as a library of another compiler builds it: the factory and the
// engines are tables of plain functions in the contract's slot order (0 AddRef, 1 Release,
// 2 QueryInterface, then the engine's own), and the module's callback is called by slot
// number. Record, settings and failures are those of the C++ double (PyrEngineFake.cpp).
#include <atomic>
#include <cstdio>
#include <string>

#include "ForeignAbi.h"
#include "ForeignRecords.h"
#include "PyrFakeState.h"

namespace {

using Foreign::Answer;
using Foreign::CallSlot;
using Foreign::Entry;
using Foreign::Slot;
using PyrFake::S;
using PyrFake::Text;

// The slots of the module's callback object.
namespace CallbackSlot {
// These numbers index the callback's table. A scan itself uses only kReportKillResult and
// kReportFindVirus; the others are called from Probe.
constexpr int kAddRef = 0, kRelease = 1, kQueryInterface = 2, kCallback3 = 3, kCallback4 = 4, kCallback5 = 5,
              kCallback6 = 6, kCallback7 = 7, kCallback8 = 8, kReportKillResult = 9, kCallback10 = 10,
              kCallback11 = 11, kReportFindVirus = 12;
}

// {BF635421-6A61-441D-9A9C-07459AFE2ACB}, as its 16 bytes lie in memory.
constexpr Foreign::InterfaceId kEngineId = {{0x21, 0x54, 0x63, 0xBF, 0x61, 0x6A, 0x1D, 0x44, 0x9A, 0x9C, 0x07, 0x45, 0x9A,
                                             0xFE, 0x2A, 0xCB}};

bool SameId(const Foreign::InterfaceId& a, const Foreign::InterfaceId& b) {
    for (int i = 0; i < 16; ++i) {
        if (a.bytes[i] != b.bytes[i]) return false;
    }
    return true;
}

std::string IdText(const Foreign::InterfaceId& id) {
    // The first three fields are stored little-endian, so their bytes are printed in reverse: 21
    // 54 63 BF comes out as BF635421. The last eight bytes are printed as they lie.
    const uint8_t* b = id.bytes;
    // The text takes 38 characters and a terminator, 39 of the 40 bytes.
    char text[40];
    std::snprintf(text, sizeof(text), "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[3], b[2],
                  b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

// The header must stay first, as the slot functions cast the object pointer directly. Its name is
// "engine" for all engines, while the name field carries a serial number and tells them apart in
// the record.
struct Engine {
    Foreign::Header header;
    std::string name;
    std::atomic<uint32_t> refs;
};

struct Factory {
    Foreign::Header header;
    std::atomic<uint32_t> refs;
};

void Record(Engine* engine, int position, const std::string& what) {
    S().Record(engine->name + "#" + std::to_string(position) + " " + what);
}

Engine* EngineOf(void* self) { return static_cast<Engine*>(self); }

// --- the engine --------------------------------------------------------------------------------
uint32_t FOREIGN_METHOD EngineAddRef(void* self) {
    Record(EngineOf(self), 0, "AddRef");
    return ++EngineOf(self)->refs;
}
uint32_t FOREIGN_METHOD EngineRelease(void* self) {
    Engine* engine = EngineOf(self);
    // Must come before the decrement: the line is built from the engine's name, which is gone once
    // the object is deleted.
    Record(engine, 1, "Release");
    // The decision uses the value the decrement returned and does not read refs again, so when two
    // threads release at once only one of them sees zero and deletes.
    uint32_t count = --engine->refs;
    if (count == 0) {
        delete engine;
        --S().alive;
    }
    return count;
}
// Refuses every id and leaves the caller's pointer unwritten; the request shows only in the
// record.
uint32_t FOREIGN_METHOD EngineQueryInterface(void* self, Foreign::InterfaceId id, void**) {
    Record(EngineOf(self), 2, "QueryInterface " + IdText(id));
    return Answer(false);
}
uint32_t FOREIGN_METHOD EngineInit(void* self, const char* folder, const char* configuration) {
    Record(EngineOf(self), 3, "Init " + Text(folder) + " " + Text(configuration));
    PyrFake::InitWait();
    return Answer(!S().Failing("init"));
}

// Calls the callback's other operations with arbitrary words and records what they answer.
void Probe(Engine* engine, void* callback) {
    // The address serves purely as a marker that is not null. If it has changed after the call,
    // the callback wrote to the pointer, and the line says "out=written".
    void* out = &engine->refs;
    bool query = CallSlot<bool>(callback, CallbackSlot::kQueryInterface, kEngineId, &out);
    std::string answers = "probe qi=" + std::string(query ? "true" : "false") +
                          (out == &engine->refs ? " out=untouched" : " out=written");
    answers += " 3=" + std::to_string(CallSlot<int32_t>(callback, CallbackSlot::kCallback3, 1, 2, 3, 4));
    answers += " 4=" + std::to_string(CallSlot<int32_t>(callback, CallbackSlot::kCallback4, 1, 2, 3, 4, 5, 6));
    // Operations 5, 7, 8, 10 and 11 return nothing, so they add no text to the answers.
    CallSlot<void>(callback, CallbackSlot::kCallback5, 1, 2);
    answers += " 6=" + std::to_string(CallSlot<int32_t>(callback, CallbackSlot::kCallback6, 1, 2));
    CallSlot<void>(callback, CallbackSlot::kCallback7);
    CallSlot<void>(callback, CallbackSlot::kCallback8, 1);
    CallSlot<void>(callback, CallbackSlot::kCallback10);
    CallSlot<void>(callback, CallbackSlot::kCallback11);
    // The pair is balanced, and the reference is added before it is released, so the callback's
    // count ends where it began.
    uint32_t added = CallSlot<uint32_t>(callback, CallbackSlot::kAddRef);
    uint32_t released = CallSlot<uint32_t>(callback, CallbackSlot::kRelease);
    answers += " addref=" + std::to_string(added) + " release=" + std::to_string(released);
    Record(engine, 5, answers);
}

uint32_t FOREIGN_METHOD EngineScanFile(void* self, const wchar_t* path, void* callback) {
    Engine* engine = EngineOf(self);
    std::string name = Text(path);
    Record(engine, 5, "ScanFile " + name);
    // Lives until the function returns, so the waits and all callbacks fall within its lifetime.
    PyrFake::ScanCount running;
    std::string thread = PyrFake::ScanThreadLine();
    if (!thread.empty()) Record(engine, 5, thread);
    PyrFake::ScanWait(name);
    std::string value;
    // Without a callback nothing is reported, but the scan is still recorded and answered. With
    // one, the order is fixed: probe, kill result, then the findings.
    if (callback != nullptr) {
        if (S().Get("probe", value)) Probe(engine, callback);
        if (S().Get("kill:" + name, value)) CallSlot<void>(callback, CallbackSlot::kReportKillResult, std::stoi(value));
        for (const PyrFake::Finding& finding : PyrFake::FindingsFor(name)) {
            // The callback's answer is recorded but not obeyed, so the remaining findings follow
            // whatever it says. An answer of 0 ends the line with "-> 0".
            int32_t answer = CallSlot<int32_t>(callback, CallbackSlot::kReportFindVirus, 11, 12, finding.Name(),
                                               finding.identifier, 13);
            Record(engine, 5, "reported " + finding.name + " -> " + std::to_string(answer));
        }
    }
    // Asked only after the reporting, so a scan that is set to fail has still delivered its
    // findings.
    return Answer(!S().Failing("scan:" + name));
}

// The record is read at its offsets: the type at byte 0, the eight value bytes from byte 8.
uint32_t FOREIGN_METHOD EngineSetOption(void* self, int32_t id, const uint8_t* option) {
    // The option is neither interpreted nor stored. A record with type 3 gives "type=3 value=" and
    // its eight value bytes in hex; a null pointer gives "(null)".
    std::string bytes = option != nullptr ? "type=" + std::to_string(Foreign::OptionRecord::Type(option)) + " value=" +
                                                PyrFake::Hex(option + Foreign::OptionRecord::kValue,
                                                             Foreign::OptionRecord::kValueSize)
                                          : "(null)";
    Record(EngineOf(self), 9, "SetOption " + std::to_string(id) + " " + bytes);
    return Answer(!S().Failing("option"));
}

const Entry kEngineTable[] = {
    Slot(&EngineAddRef),   Slot(&EngineRelease), Slot(&EngineQueryInterface), Slot(&EngineInit),
    FOREIGN_TRAP(4),       Slot(&EngineScanFile), FOREIGN_TRAP(6),            FOREIGN_TRAP(7),
    FOREIGN_TRAP(8),       Slot(&EngineSetOption), FOREIGN_TRAP(10),          FOREIGN_TRAP(11),
};

// --- the factory -------------------------------------------------------------------------------
Factory* FactoryOf(void* self) { return static_cast<Factory*>(self); }

uint32_t FOREIGN_METHOD FactoryAddRef(void* self) {
    S().Record("factory#0 AddRef");
    return ++FactoryOf(self)->refs;
}
uint32_t FOREIGN_METHOD FactoryRelease(void* self) {
    S().Record("factory#1 Release");
    uint32_t count = --FactoryOf(self)->refs;
    // Engines hold no link to their factory, so those already handed out live on after it is
    // deleted.
    if (count == 0) delete FactoryOf(self);
    return count;
}
uint32_t FOREIGN_METHOD FactoryQueryInterface(void*, Foreign::InterfaceId id, void** out) {
    S().Record("factory#2 QueryInterface " + IdText(id));
    // The order of these checks decides the outcome. "query" or a null pointer answers false,
    // "query-null" answers true without writing an object, and a foreign id answers false; only
    // then is an engine made.
    if (S().Failing("query") || out == nullptr) return Answer(false);
    if (S().Failing("query-null")) return Answer(true);
    if (!SameId(id, kEngineId)) return Answer(false);
    // The count starts at 1, and that reference belongs to the caller, who gives it back through
    // Release.
    auto* engine = new Engine{{kEngineTable, "engine"}, "engine" + std::to_string(++S().serial), {1}};
    // Rises here and falls when EngineRelease deletes, so it is the number of engines still held;
    // factories are not counted.
    ++S().alive;
    *out = engine;
    return Answer(true);
}

const Entry kFactoryTable[] = {
    Slot(&FactoryAddRef), Slot(&FactoryRelease), Slot(&FactoryQueryInterface), FOREIGN_TRAP(3), FOREIGN_TRAP(4),
    FOREIGN_TRAP(5),
};

}  // namespace

// A plain export of the C calling convention; the object it writes is a factory of ours.
PYRFAKE_EXPORT uint32_t CreateEngineObject(void** out) {
    S().Record("CreateEngineObject");
    // In these cases nothing is written: "export" or a null pointer answers false, while
    // "export-null" answers true and wins if both are set.
    if (out == nullptr || S().Failing("export") || S().Failing("export-null")) return Answer(S().Failing("export-null"));
    *out = new Factory{{kFactoryTable, "factory"}, {1}};
    // With "export-written" the answer is false although the factory has already been written, so
    // the caller holds an object with one reference in spite of the failure.
    return Answer(!S().Failing("export-written"));
}
