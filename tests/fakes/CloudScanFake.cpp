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
#include <chrono>
#include <cstdlib>
#include <thread>
#include <string>
#include <vector>

#include "CloudFakeSupport.h"
#include "CloudScanObjects.h"

namespace {

using namespace CloudScan;

using namespace CloudFake;

class FakeData final : public ICloudData, public DataValues {
public:
    FakeData() { Init("data"); }
    int32_t Unused0() override { Use("Unused0"); return 1; }
    void Release() override { Give("Release"); }
    int32_t Unused2() override { Use("Unused2"); return 1; }
    int32_t Unused3() override { Use("Unused3"); return 1; }
    int32_t PutString(const char* key, const char* value) override { return Put(key, value); }
    int32_t GetInt(const char* key, int32_t* value) override { return ReadInt(key, value); }
    int32_t GetString(const char* key, char* text, int32_t* length) override { return ReadString(key, text, length); }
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
