// The contract between the module and the local scan engine library (libpyrcore): its one
// export, the factory and engine objects and their operations by position, the callback object
// the engine reports to, and the option record. Positions count from 0 in each object's
// operation list; a position the module never calls still holds a slot so that the later ones
// stay where they are. None of these objects is destroyed through its interface: each one goes
// away in its own Release, so none declares a virtual destructor.
#pragma once

#include <cstddef>
#include <cstdint>

namespace PyrEngine {

// A 16-byte interface id, in the in-memory layout of a GUID (the first three fields little-endian).
struct InterfaceId {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
static_assert(sizeof(InterfaceId) == 16, "an interface id is 16 bytes");

inline bool operator==(const InterfaceId& a, const InterfaceId& b) {
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
    for (int i = 0; i < 8; ++i) {
        if (a.data4[i] != b.data4[i]) return false;
    }
    return true;
}
inline bool operator!=(const InterfaceId& a, const InterfaceId& b) { return !(a == b); }

// {BF635421-6A61-441D-9A9C-07459AFE2ACB}: the engine interface, IEngine2.
constexpr InterfaceId kEngine2Id = {0xBF635421u, 0x6A61u, 0x441Du, {0x9A, 0x9C, 0x07, 0x45, 0x9A, 0xFE, 0x2A, 0xCB}};

}  // namespace PyrEngine

// Reference counting, the first three operations of every engine-side object and of the
// callback. Release deletes the object when the count reaches 0.
class IMyUnknown {
public:
    virtual uint32_t AddRef() = 0;                                                      // 0
    virtual uint32_t Release() = 0;                                                     // 1
    virtual bool QueryInterface(PyrEngine::InterfaceId id, void** out) = 0;             // 2

protected:
    ~IMyUnknown() = default;
};

// What the engine calls back during a scan. Only ReportKillResult and report_find_virus carry
// meaning for the module; the others keep their positions and answer as the engine expects.
class ICallBack : public IMyUnknown {
public:
    virtual int32_t Callback3(int32_t a, int32_t b, int32_t c, int32_t d) = 0;                      // 3
    virtual int32_t Callback4(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) = 0;  // 4
    virtual void Callback5(int32_t a, int32_t b) = 0;                                               // 5
    virtual int32_t Callback6(int32_t a, int32_t b) = 0;                                            // 6
    virtual void Callback7() = 0;                                                                   // 7
    virtual void Callback8(int32_t a) = 0;                                                          // 8
    virtual void ReportKillResult(int32_t result) = 0;                                              // 9
    virtual void Callback10() = 0;                                                                  // 10
    virtual void Callback11() = 0;                                                                  // 11
    // One finding: the signature's name and its identifier; the plain words mean nothing here.
    virtual int32_t report_find_virus(int32_t a, int32_t b, const char* name, uint32_t identifier,
                                      int32_t c) = 0;                                               // 12

protected:
    ~ICallBack() = default;
};

// The option record handed to IEngine2::SetOption, valid only during that call. Bytes 4-7, and
// the bytes of value beyond the ones its type uses, are left as the caller's storage held them.
struct EngineOption {
    uint32_t type;       // 22: 32-bit number, 21: 64-bit number, 11: one-byte boolean
    uint8_t unused[4];
    uint8_t value[8];    // little-endian
};
static_assert(sizeof(EngineOption) == 16, "the option record is 16 bytes");
static_assert(offsetof(EngineOption, type) == 0 && offsetof(EngineOption, value) == 8,
              "type at byte 0, value at byte 8");

namespace PyrEngine {
constexpr uint32_t kOptionUint32 = 22;
constexpr uint32_t kOptionUint64 = 21;
constexpr uint32_t kOptionBool = 11;
}  // namespace PyrEngine

// The factory object that CreateEngineObject hands out; the engine is asked for by id.
class IEngineObject : public IMyUnknown {
protected:
    ~IEngineObject() = default;
};

// The engine.
class IEngine2 : public IMyUnknown {
public:
    // Loads and prepares the engine from its folder and an optional configuration text (both
    // in the external narrow form).
    virtual bool Init(const char* folder, const char* configuration) = 0;               // 3
    virtual bool Unused4() = 0;                                                         // 4
    // Scans one file; every finding is reported through callback before the call returns.
    virtual bool ScanFile(const wchar_t* path, ICallBack* callback) = 0;                // 5
    virtual bool Unused6() = 0;                                                         // 6
    virtual bool Unused7() = 0;                                                         // 7
    virtual bool Unused8() = 0;                                                         // 8
    virtual bool SetOption(int32_t id, const EngineOption* option) = 0;                 // 9

protected:
    ~IEngine2() = default;
};

// The library's one export: writes a factory to *out; true means one was written.
using CreateEngineObjectFn = bool (*)(IEngineObject** out);
constexpr const char* kCreateEngineObjectName = "CreateEngineObject";
