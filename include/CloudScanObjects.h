// The contract with the cloud scan library (VorCloudScan): its two exports and the objects it
// hands out, each operation at its position counted from 0. Positions the module never calls
// hold a slot of their own ("Unused..."), so the ones it calls stay where they are on every
// compiler. None of these interfaces has a virtual destructor: objects are given back through
// their Release operation (or ReleaseObj for the service), never deleted by the caller.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define VORCLOUD_EXPORT extern "C" __declspec(dllexport)
#else
#define VORCLOUD_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace CloudScan {

// One file: a key/value store of narrow, zero-terminated texts. The answers are 0 for done.
class ICloudData {
public:
    virtual int32_t Unused0() = 0;                                                      // 0
    virtual void Release() = 0;                                                         // 1
    virtual int32_t Unused2() = 0;                                                      // 2
    virtual int32_t Unused3() = 0;                                                      // 3
    virtual int32_t PutString(const char* key, const char* value) = 0;                  // 4
    virtual int32_t GetInt(const char* key, int32_t* value) = 0;                        // 5
    // On entry *length is the capacity of text in bytes; a value that does not fit is cut,
    // and the text is always zero-terminated.
    virtual int32_t GetString(const char* key, char* text, int32_t* length) = 0;        // 6
};

// A list of data objects; it owns what is added to it and gives everything up in Release.
class ICloudDataList {
public:
    virtual int32_t Unused0() = 0;                                                      // 0
    virtual void Release() = 0;                                                         // 1
    virtual int32_t Unused2() = 0;                                                      // 2
    virtual void Add(ICloudData* data) = 0;                                             // 3
    virtual int32_t Unused4() = 0;                                                      // 4
    virtual int32_t Count() = 0;                                                        // 5
    virtual int32_t Unused6() = 0;                                                      // 6
    // A contiguous array of entries, from Begin up to (not including) End.
    virtual ICloudData** Begin() = 0;                                                   // 7
    virtual ICloudData** End() = 0;                                                     // 8
};

// The service of one cloud engine.
class ICloudService {
public:
    virtual int32_t Unused0() = 0;                                                      // 0
    virtual void Release() = 0;                                                         // 1
    virtual ICloudData* CreateData() = 0;                                               // 2
    virtual ICloudDataList* CreateDataList() = 0;                                       // 3
    // True: the verdict can be read from data.
    virtual bool Scan(ICloudData* data, int32_t option) = 0;                            // 4
    // True: every entry of the list holds its verdict.
    virtual bool ScanList(ICloudDataList* list, int32_t option) = 0;                    // 5
};

// The exports, found by name.
using CreateObjFn = bool (*)(ICloudService** service);
using ReleaseObjFn = void (*)(ICloudService* service);
constexpr const char* kCreateObjName = "CreateObj";
constexpr const char* kReleaseObjName = "ReleaseObj";

// The keys of a data object.
namespace Key {
constexpr const char* kMd5 = "file.md5";
constexpr const char* kSha1 = "file.sha1";
constexpr const char* kPath = "file.path";
constexpr const char* kFileLevel = "result.cloud.file_level";
constexpr const char* kSubLevel = "result.cloud.sub_level";
constexpr const char* kVirusName = "result.virus_name";
constexpr const char* kVirusClass = "result.virus_class";
}  // namespace Key

// An interface is nothing but its table pointer: the library and the module agree on no
// data layout beyond that.
static_assert(sizeof(ICloudData) == sizeof(void*), "ICloudData carries no data");
static_assert(sizeof(ICloudDataList) == sizeof(void*), "ICloudDataList carries no data");
static_assert(sizeof(ICloudService) == sizeof(void*), "ICloudService carries no data");

}  // namespace CloudScan
