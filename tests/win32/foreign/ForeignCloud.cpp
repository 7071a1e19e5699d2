// The cloud scan library as a library of another compiler builds it: the service, its data
// objects and its lists are tables of plain functions in the contract's slot order. Record
// and settings are those of the C++ double (CloudScanFake.cpp); the slots the module never
// calls end the process with an "ERROR" record line instead of answering.
#include <string>
#include <vector>

#include "CloudFakeSupport.h"
#include "ForeignAbi.h"

#if defined(_WIN32)
#define FOREIGN_CLOUD_EXPORT extern "C" __declspec(dllexport)
#else
#define FOREIGN_CLOUD_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

using CloudFake::Keep;
using CloudFake::NextAnswer;
using CloudFake::Setting;
using CloudFake::Text;
using Foreign::Answer;
using Foreign::Entry;
using Foreign::Slot;

// The header has to stay the first member: callers read the table pointer from the object's first
// word, and the slot functions cast that same address back to the whole struct.
struct Data {
    Foreign::Header header;
    CloudFake::DataValues state;
};

// The entries are plain pointers that the list never deletes. One of them can be null after
// ServiceScanList, so loops over them test for it.
struct List {
    Foreign::Header header;
    CloudFake::Tracked state;
    std::vector<Data*> entries;
};

struct Service {
    Foreign::Header header;
    CloudFake::Tracked state;
};

Data* DataOf(void* self) { return static_cast<Data*>(self); }
List* ListOf(void* self) { return static_cast<List*>(self); }
Service* ServiceOf(void* self) { return static_cast<Service*>(self); }
std::string NameOf(void* data) { return data != nullptr ? DataOf(data)->state.name : std::string("(null)"); }

// --- a data object: 1 Release, 4 PutString, 5 GetInt, 6 GetString -----------------------------
void FOREIGN_METHOD DataRelease(void* self) { DataOf(self)->state.Give("Release"); }
int32_t FOREIGN_METHOD DataPutString(void* self, const char* key, const char* value) {
    return DataOf(self)->state.Put(key, value);
}
int32_t FOREIGN_METHOD DataGetInt(void* self, const char* key, int32_t* value) {
    return DataOf(self)->state.ReadInt(key, value);
}
int32_t FOREIGN_METHOD DataGetString(void* self, const char* key, char* text, int32_t* length) {
    return DataOf(self)->state.ReadString(key, text, length);
}
// A function's position in the table is its slot number: DataPutString is the fifth entry, hence
// slot 4. Unused slots need a trap to keep the later ones in place.
const Entry kDataTable[] = {
    FOREIGN_TRAP(0),       Slot(&DataRelease),   FOREIGN_TRAP(2), FOREIGN_TRAP(3), Slot(&DataPutString),
    Slot(&DataGetInt),     Slot(&DataGetString), FOREIGN_TRAP(7), FOREIGN_TRAP(8),
};

// --- a list: 1 Release, 3 Add, 5 Count, 7 Begin, 8 End -----------------------------------------
void FOREIGN_METHOD ListRelease(void* self) {
    List* list = ListOf(self);
    list->state.Give("Release");
    // Releasing the list also gives up each entry in it, under a label of its own that tells this
    // apart from a direct Release. The entries stay in the vector.
    for (Data* entry : list->entries) {
        if (entry != nullptr) entry->state.Give("Release (with its list)");
    }
}
void FOREIGN_METHOD ListAdd(void* self, void* data) {
    ListOf(self)->state.Use("Add " + NameOf(data));
    // A null is recorded as "Add (null)" but not stored, so Count does not rise.
    if (data != nullptr) ListOf(self)->entries.push_back(DataOf(data));
}
int32_t FOREIGN_METHOD ListCount(void* self) {
    ListOf(self)->state.Use("Count");
    return static_cast<int32_t>(ListOf(self)->entries.size());
}
// Begin and End bound a half-open range inside the vector, equal when the list is empty. A later
// Add or inserted null may move the storage, so pointers fetched earlier must not be used after
// it.
Data** FOREIGN_METHOD ListBegin(void* self) {
    ListOf(self)->state.Use("Begin");
    return ListOf(self)->entries.data();
}
Data** FOREIGN_METHOD ListEnd(void* self) {
    ListOf(self)->state.Use("End");
    return ListOf(self)->entries.data() + ListOf(self)->entries.size();
}
const Entry kListTable[] = {
    FOREIGN_TRAP(0),   Slot(&ListRelease), FOREIGN_TRAP(2), Slot(&ListAdd),  FOREIGN_TRAP(4),
    Slot(&ListCount),  FOREIGN_TRAP(6),    Slot(&ListBegin), Slot(&ListEnd), FOREIGN_TRAP(9),
    FOREIGN_TRAP(10),
};

// --- the service: 1 Release, 2 CreateData, 3 CreateDataList, 4 Scan, 5 ScanList ----------------
void FOREIGN_METHOD ServiceRelease(void* self) { ServiceOf(self)->state.Give("Release"); }
void* FOREIGN_METHOD ServiceCreateData(void* self) {
    if (!NextAnswer("cloud:createdata")) {
        ServiceOf(self)->state.Use("CreateData null");
        return nullptr;
    }
    Data* data = Keep(new Data{{kDataTable, "data"}, {}});
    // Init comes before the record line, which reads state.name. The "data" in the header is
    // separate: it is the name a trap reports.
    data->state.Init("data");
    ServiceOf(self)->state.Use("CreateData " + data->state.name);
    return data;
}
void* FOREIGN_METHOD ServiceCreateDataList(void* self) {
    std::string mode;
    if (Setting("cloud:createlist", mode) && mode == "null") {
        ServiceOf(self)->state.Use("CreateDataList null");
        return nullptr;
    }
    List* list = Keep(new List{{kListTable, "list"}, {}, {}});
    list->state.Init("list");
    ServiceOf(self)->state.Use("CreateDataList " + list->state.name);
    return list;
}
uint32_t FOREIGN_METHOD ServiceScan(void* self, void* data, int32_t option) {
    // The call is recorded before the answer is drawn, so a refused scan shows up in the record
    // too.
    ServiceOf(self)->state.Use("Scan " + NameOf(data) + " " + std::to_string(option));
    // A refusal leaves the data unjudged. Answer(false) is 0xA5A5A500, not zero, so a caller that
    // tests more than the low byte takes it for true.
    if (!NextAnswer("cloud:scan")) return Answer(false);
    if (data != nullptr) DataOf(data)->state.Judge();
    return Answer(true);
}
uint32_t FOREIGN_METHOD ServiceScanList(void* self, void* object, int32_t option) {
    List* list = ListOf(object);
    ServiceOf(self)->state.Use("ScanList " + (list != nullptr ? list->state.name : std::string("(null)")) + " " +
                               std::to_string(option));
    // One answer is drawn for the whole list, not one per entry.
    if (!NextAnswer("cloud:scan")) return Answer(false);
    if (list == nullptr) return Answer(true);
    for (Data* entry : list->entries) {
        if (entry != nullptr) entry->state.Judge();
    }
    std::string nullEntry;
    // The null goes in front after the judging: a list of two then counts three, with Begin
    // pointing at the null. Each further successful scan under this setting adds another.
    if (Setting("cloud:null-entry", nullEntry) && nullEntry == "1") list->entries.insert(list->entries.begin(), nullptr);
    return Answer(true);
}
const Entry kServiceTable[] = {
    FOREIGN_TRAP(0),  Slot(&ServiceRelease), Slot(&ServiceCreateData), Slot(&ServiceCreateDataList),
    Slot(&ServiceScan), Slot(&ServiceScanList), FOREIGN_TRAP(6),       FOREIGN_TRAP(7),
};

}  // namespace

// Plain exports of the C calling convention.
FOREIGN_CLOUD_EXPORT uint32_t CreateObj(void** service) {
    // The mode selects the pairing of answer and service: "false" and "true-null" make no service,
    // "false+service" makes one yet answers false, and other values make one and answer true.
    std::string mode;
    Setting("cloud:create", mode);
    if (mode == "false") {
        CloudFake::Record("CreateObj false");
        return Answer(false);
    }
    // The caller's pointer is not written here, so it keeps whatever it held before the call
    // despite the true answer.
    if (mode == "true-null") {
        CloudFake::Record("CreateObj true, no service");
        return Answer(true);
    }
    Service* made = Keep(new Service{{kServiceTable, "service"}, {}});
    made->state.Init("service");
    // With a null out pointer the service is still made and recorded, but the caller gets no
    // handle to it.
    if (service != nullptr) *service = made;
    CloudFake::Record("CreateObj " + made->state.name + (mode == "false+service" ? " false" : ""));
    return Answer(mode != "false+service");
}

FOREIGN_CLOUD_EXPORT void ReleaseObj(void* service) {
    if (service == nullptr) {
        CloudFake::Record("ReleaseObj (null)");
        return;
    }
    // Gives up the same state as the service's own slot 1; only the label differs, which shows
    // which way the module took.
    ServiceOf(service)->state.Give("ReleaseObj");
}
