// A scriptable, recording stand-in for the cloud scan library (VorCloudScan). It records each
// export and operation call as "VorCloudScan <object>.<operation> <args>" into the record of
// the base-library double loaded in the same process, and takes its settings from there
// (hvfakectl's set, keys "cloud:..."):
//   cloud:create       "false" answers false, "false+service" writes a service and answers
//                      false, "true-null" answers true without writing a service
//   cloud:scan         answers of Scan/ScanList, one character per call ('1'/'0'); then true
//   cloud:createdata   answers of CreateData, one per call ('0' hands out null); then objects
//   cloud:createlist   "null": CreateDataList hands out null
//   cloud:putfail      the key whose PutString answers 1
//   cloud:verdict      "key=value" lines stored into each object a successful scan saw;
//   cloud:verdict:<path> the same for the object whose "file.path" is <path>, instead
//   cloud:null-entry   "1": a list scan puts a null entry ahead of the others
//   cloud:create-ms    milliseconds CreateObj takes before it answers
// GetString copies as much as fits and adds a zero byte only where there is room, so that the
// module's own cut is what keeps it inside its buffer. Objects are never freed; using one after
// its release, or giving it up twice, records "VorCloudScan ERROR ...".
// Built in variants: CLOUDFAKE_NO_RELEASE leaves ReleaseObj out, CLOUDFAKE_NO_CREATE CreateObj.
#include <cerrno>
#include <chrono>
#include <thread>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "CloudScanObjects.h"
#include "HvFakeApi.h"
#include "LibraryNames.h"
#include "Platform.h"

namespace {

using namespace CloudScan;

// An entry of the base double already loaded in the process (no reference is taken).
void* BaseEntry(const char* name) {
    Platform::ModuleHandle base = Platform::FindLoadedModuleA(VorLibraryNames::kBaseLibraryA);
    return base != nullptr ? Platform::FindEntry(base, name) : nullptr;
}

void Record(const std::string& line) {
    if (auto record = reinterpret_cast<HvFakeRecordFn>(BaseEntry(HVFAKE_RECORD))) record(("VorCloudScan " + line).c_str());
}

bool Setting(const std::string& key, std::string& value) {
    auto get = reinterpret_cast<HvFakeGetFn>(BaseEntry(HVFAKE_GET));
    if (get == nullptr) return false;
    size_t length = get(key.c_str(), nullptr, 0);
    if (length == static_cast<size_t>(-1)) return false;
    value.assign(length, '\0');
    if (length > 0) get(key.c_str(), &value[0], length);
    return true;
}

// The next character of a queued setting; true (go on) when the queue is empty.
bool NextAnswer(const std::string& key) {
    std::string queue;
    if (!Setting(key, queue) || queue.empty()) return true;
    if (auto set = reinterpret_cast<HvFakeSetFn>(BaseEntry(HVFAKE_SET))) set(key.c_str(), queue.data() + 1, queue.size() - 1);
    return queue[0] != '0';
}

std::string Text(const char* text) {
    if (text == nullptr) return "(null)";
    return *text == '\0' ? "\"\"" : text;
}

std::mutex g_lock;
int g_serial = 0;

// What every object of the double shares: a name for the record and a released mark.
struct Tracked {
    std::string name;
    bool released = false;

    void Init(const char* kind) {
        std::lock_guard<std::mutex> guard(g_lock);
        name = std::string(kind) + "#" + std::to_string(++g_serial);
    }
    void Use(const std::string& what) {
        if (released) Record("ERROR " + name + "." + what + " after its release");
        Record(name + "." + what);
    }
    void Give(const std::string& how) {
        if (released) Record("ERROR " + name + " given up twice (" + how + ")");
        released = true;
        Record(name + "." + how);
    }
};

// Kept on purpose: a released object must still be there to tell that it is used again.
template <class T>
T* Keep(T* object) {
    static std::vector<void*>* kept = new std::vector<void*>();
    std::lock_guard<std::mutex> guard(g_lock);
    kept->push_back(object);
    return object;
}

void Apply(std::map<std::string, std::string>& values, const std::string& lines) {
    size_t start = 0;
    while (start <= lines.size()) {
        size_t end = lines.find('\n', start);
        std::string line = lines.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

class FakeData final : public ICloudData, public Tracked {
public:
    FakeData() { Init("data"); }
    int32_t Unused0() override { Use("Unused0"); return 1; }
    void Release() override { Give("Release"); }
    int32_t Unused2() override { Use("Unused2"); return 1; }
    int32_t Unused3() override { Use("Unused3"); return 1; }
    int32_t PutString(const char* key, const char* value) override {
        Use("PutString " + Text(key) + " " + Text(value));
        std::string failing;
        if (key == nullptr || value == nullptr || (Setting("cloud:putfail", failing) && failing == key)) return 1;
        values[key] = value;
        return 0;
    }
    int32_t GetInt(const char* key, int32_t* value) override {
        Use("GetInt " + Text(key));
        auto it = key != nullptr ? values.find(key) : values.end();
        if (it == values.end() || value == nullptr) return 1;
        // A value that is no 32-bit number answers as a missing one; nothing may throw here.
        char* end = nullptr;
        errno = 0;
        long number = std::strtol(it->second.c_str(), &end, 10);
        if (errno != 0 || end == it->second.c_str() || *end != '\0' || number < INT32_MIN || number > INT32_MAX) return 1;
        *value = static_cast<int32_t>(number);
        return 0;
    }
    int32_t GetString(const char* key, char* text, int32_t* length) override {
        Use("GetString " + Text(key) + " " + (length != nullptr ? std::to_string(*length) : "(null)"));
        auto it = key != nullptr ? values.find(key) : values.end();
        if (it == values.end() || text == nullptr || length == nullptr || *length <= 0) return 1;
        size_t capacity = static_cast<size_t>(*length);
        size_t count = it->second.size() < capacity ? it->second.size() : capacity;
        std::memcpy(text, it->second.data(), count);
        if (count < capacity) text[count] = '\0';
        *length = static_cast<int32_t>(count);
        return 0;
    }

    // A scan saw this object: the verdict it is told to give.
    void Judge() {
        std::string lines;
        auto path = values.find(Key::kPath);
        if (path != values.end() && Setting("cloud:verdict:" + path->second, lines)) {
            Apply(values, lines);
        } else if (Setting("cloud:verdict", lines)) {
            Apply(values, lines);
        }
    }

    std::map<std::string, std::string> values;
};

class FakeList final : public ICloudDataList, public Tracked {
public:
    FakeList() { Init("list"); }
    int32_t Unused0() override { Use("Unused0"); return 1; }
    void Release() override {
        Give("Release");
        for (ICloudData* entry : entries) {
            if (entry != nullptr) static_cast<FakeData*>(entry)->Give("Release (with its list)");
        }
    }
    int32_t Unused2() override { Use("Unused2"); return 1; }
    void Add(ICloudData* data) override {
        Use("Add " + (data != nullptr ? static_cast<FakeData*>(data)->name : std::string("(null)")));
        if (data != nullptr) entries.push_back(data);
    }
    int32_t Unused4() override { Use("Unused4"); return 1; }
    int32_t Count() override {
        Use("Count");
        return static_cast<int32_t>(entries.size());
    }
    int32_t Unused6() override { Use("Unused6"); return 1; }
    ICloudData** Begin() override {
        Use("Begin");
        return entries.data();
    }
    ICloudData** End() override {
        Use("End");
        return entries.data() + entries.size();
    }

    std::vector<ICloudData*> entries;
};

class FakeService final : public ICloudService, public Tracked {
public:
    FakeService() { Init("service"); }
    int32_t Unused0() override { Use("Unused0"); return 1; }
    void Release() override { Give("Release"); }
    ICloudData* CreateData() override {
        if (!NextAnswer("cloud:createdata")) {
            Use("CreateData null");
            return nullptr;
        }
        FakeData* data = Keep(new FakeData());
        Use("CreateData " + data->name);
        return data;
    }
    ICloudDataList* CreateDataList() override {
        std::string mode;
        if (Setting("cloud:createlist", mode) && mode == "null") {
            Use("CreateDataList null");
            return nullptr;
        }
        FakeList* list = Keep(new FakeList());
        Use("CreateDataList " + list->name);
        return list;
    }
    bool Scan(ICloudData* data, int32_t option) override {
        Use("Scan " + (data != nullptr ? static_cast<FakeData*>(data)->name : std::string("(null)")) + " " +
            std::to_string(option));
        if (!NextAnswer("cloud:scan")) return false;
        if (data != nullptr) static_cast<FakeData*>(data)->Judge();
        return true;
    }
    bool ScanList(ICloudDataList* list, int32_t option) override {
        auto* fake = static_cast<FakeList*>(list);
        Use("ScanList " + (fake != nullptr ? fake->name : std::string("(null)")) + " " + std::to_string(option));
        if (!NextAnswer("cloud:scan")) return false;
        if (fake == nullptr) return true;
        for (ICloudData* entry : fake->entries) {
            if (entry != nullptr) static_cast<FakeData*>(entry)->Judge();
        }
        std::string nullEntry;
        if (Setting("cloud:null-entry", nullEntry) && nullEntry == "1") fake->entries.insert(fake->entries.begin(), nullptr);
        return true;
    }
};

}  // namespace

#ifndef CLOUDFAKE_NO_CREATE
VORCLOUD_EXPORT bool CreateObj(ICloudService** service) {
    std::string mode;
    if (Setting("cloud:create-ms", mode)) std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(mode.c_str())));
    mode.clear();
    Setting("cloud:create", mode);
    if (mode == "false") {
        Record("CreateObj false");
        return false;
    }
    if (mode == "true-null") {
        Record("CreateObj true, no service");
        return true;
    }
    FakeService* made = Keep(new FakeService());
    if (service != nullptr) *service = made;
    Record("CreateObj " + made->name + (mode == "false+service" ? " false" : ""));
    return mode != "false+service";
}
#endif

#ifndef CLOUDFAKE_NO_RELEASE
VORCLOUD_EXPORT void ReleaseObj(ICloudService* service) {
    if (service == nullptr) {
        Record("ReleaseObj (null)");
        return;
    }
    static_cast<FakeService*>(service)->Give("ReleaseObj");
}
#endif
