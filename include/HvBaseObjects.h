// The base library's component objects as the module calls them: each interface lists the
// object's virtual operations at their positions, counted from 0. A position the module never
// calls still holds a slot ("Unused..."), so that the ones it calls stay where they are.
#pragma once

#include <cstdint>

#include "ExportBuffer.h"

namespace HvBase {

class FileCallback;
class IEnumNetCallback;
class IEnumProcessCallback;
class IEnumServiceCallback;
class IEnumUsersCallback;
class IEnumWebServiceCallback;

namespace ComponentId {
constexpr const char* kFile = "id.hv.file.info.001";
constexpr const char* kDirectory = "id.hv.directory.info.001";
constexpr const char* kLog = "id.hv.log.info.001";
constexpr const char* kService = "id.hv.service.info.001";
constexpr const char* kProcess = "id.hv.process.info.001";
constexpr const char* kNetInfo1 = "id.hv.net.info.001";
constexpr const char* kNetDown2 = "id.hv.net.down.002";
constexpr const char* kNetInfo3 = "id.hv.net.info.003";
constexpr const char* kNetDown4 = "id.hv.net.down.004";
constexpr const char* kUser = "id.hv.user.info.001";
constexpr const char* kWebService = "id.hv.web.service.info.001";
constexpr const char* kStringConvert = "id.hv.string.convert.001";
constexpr const char* kRWLock = "id.rw.lock.0001";
constexpr const char* kCalc = "id.calc.0001";
constexpr const char* kEnvStr = "id.hv.env.str.001";
}  // namespace ComponentId

// "id.hv.file.info.001"
class IFileObject {
public:
    virtual bool PathIsFile(const wchar_t* path) = 0;                                      // 0
    virtual bool IsFileExist(const wchar_t* path) = 0;                                     // 1
    virtual bool WriteFile(const wchar_t* path, const void* data, uint32_t size, bool flag) = 0;  // 2
    virtual bool Unused3() = 0;                                                            // 3
    virtual bool Unused4() = 0;                                                            // 4
    virtual bool DeleteFile(const wchar_t* path) = 0;                                      // 5
    virtual int64_t GetFileSize(const wchar_t* path, int64_t defaultSize) = 0;             // 6
    virtual bool CopyFile(const wchar_t* source, const wchar_t* destination, bool flag) = 0;  // 7
    virtual bool GetFileInfo(const wchar_t* path, const char* key, ExportBuffer::HvOutputData* out) = 0;  // 8
    virtual bool SetFileInfo(const wchar_t* path, const char* key, const wchar_t* value, uint32_t length) = 0;  // 9
};

// "id.hv.directory.info.001"
class IDirectoryObject {
public:
    virtual bool PathIsDir(const wchar_t* path) = 0;                                       // 0
    virtual bool CreateDirectory(const wchar_t* path) = 0;                                 // 1
    virtual bool Unused2() = 0;                                                            // 2
    virtual bool Unused3() = 0;                                                            // 3
    virtual bool CopyDirectory(const wchar_t* source, const wchar_t* destination, bool flag) = 0;  // 4
    virtual bool RemoveDirectory(const wchar_t* path, bool flag) = 0;                      // 5
    virtual bool EnumFiles(const wchar_t* folder, const wchar_t* pattern, uint32_t count,
                           FileCallback* callback) = 0;                                    // 6
};

// "id.hv.service.info.001"
class IServiceObject {
public:
    virtual bool Unused0() = 0;                                                            // 0
    virtual bool Unused1() = 0;                                                            // 1
    virtual bool Unused2() = 0;                                                            // 2
    virtual bool Unused3() = 0;                                                            // 3
    virtual bool EnumService(IEnumServiceCallback* callback) = 0;                          // 4
};

// "id.hv.process.info.001"
class IProcessObject {
public:
    virtual bool Unused0() = 0;                                                            // 0
    virtual bool EnumProcess(IEnumProcessCallback* callback) = 0;                          // 1
};

// "id.hv.net.info.001" and "id.hv.net.info.003" (nothing is called on "id.hv.net.down.002";
// of "id.hv.net.down.004" only position 1)
class INetObject {
public:
    virtual bool EnumNetLink(int32_t kind, IEnumNetCallback* callback) = 0;                // 0
    virtual bool Call1(int32_t a, int32_t b) = 0;                                          // 1
    virtual bool Call2(int32_t a, int32_t b) = 0;                                          // 2
    virtual bool Call3(int32_t a, int32_t b) = 0;                                          // 3
    virtual bool Call4(int32_t a) = 0;                                                     // 4
};

// "id.hv.net.down.004"
class INetDownObject {
public:
    virtual bool Unused0() = 0;                                                            // 0
    virtual bool Call1(int32_t a) = 0;                                                     // 1
};

// "id.hv.user.info.001"
class IUserObject {
public:
    virtual bool EnumUsers(IEnumUsersCallback* callback) = 0;                              // 0
};

// "id.hv.web.service.info.001"
class IWebServiceObject {
public:
    virtual bool EnumWebServices(IEnumWebServiceCallback* callback) = 0;                   // 0
};

// "id.hv.env.str.001"
class IEnvStrObject {
public:
    virtual bool Unused0() = 0;                                                            // 0
    virtual bool Expand(const wchar_t* text, ExportBuffer::HvOutputVec<wchar_t>* out) = 0;  // 1
};

// "id.hv.log.info.001"
class ILogObject {
public:
    virtual bool IsEnabled(int32_t level) = 0;                                             // 0
    virtual bool Unused1() = 0;                                                            // 1
    virtual bool Unused2() = 0;                                                            // 2
    // line is null when the level is disabled.
    virtual void Write(int32_t level, const wchar_t* tag, const wchar_t* line) = 0;        // 3
};

// "id.hv.string.convert.001": every result goes into out; sizes count bytes, terminator excluded.
class IStringConvertObject {
public:
    virtual bool WideToNarrow(const wchar_t* input, ExportBuffer::HvOutputData* out) = 0;     // 0
    virtual bool NarrowToWide(const char* input, ExportBuffer::HvOutputData* out) = 0;        // 1
    virtual bool Unused2() = 0;                                                               // 2
    virtual bool Unused3() = 0;                                                               // 3
    virtual bool ExternalToNarrow(const char* input, ExportBuffer::HvOutputData* out) = 0;    // 4
    virtual bool NarrowToExternal(const char* input, ExportBuffer::HvOutputData* out) = 0;    // 5
};

// "id.rw.lock.0001"
class ILockObject {
public:
    virtual bool Setup(const char* name, int32_t first, int32_t second) = 0;               // 0
    virtual bool LockRead() = 0;                                                           // 1
    virtual bool LockWrite() = 0;                                                          // 2
    virtual bool UnlockRead() = 0;                                                         // 3
    virtual bool UnlockWrite() = 0;                                                        // 4
};

}  // namespace HvBase
