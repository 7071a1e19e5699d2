// The callback interfaces that the base library's enumerations call, once per entry, from
// within the enumeration call. Each has one operation; the answer 1 lets the enumeration go on.
#pragma once

#include <cstdint>

#include "WebServiceRecord.h"

namespace HvBase {

class FileCallback {
public:
    // flag is the enumerator's own mark of the entry (true for a folder).
    virtual uint32_t OnFile(const wchar_t* path, bool flag) = 0;
};

class IEnumProcessCallback {
public:
    virtual uint32_t OnProcess(const wchar_t* line) = 0;
};

class IEnumNetCallback {
public:
    virtual uint32_t OnNetLink(uint32_t value, const wchar_t* line) = 0;
};

class IEnumServiceCallback {
public:
    virtual uint32_t OnService(const char* name, const wchar_t* path, uint32_t value) = 0;
};

class IEnumUsersCallback {
public:
    virtual uint32_t OnUser(const wchar_t* name, uint32_t second) = 0;
};

class IEnumWebServiceCallback {
public:
    // record is valid for the duration of the call only.
    virtual uint32_t OnWebService(const WebServiceRecord* record) = 0;
};

}  // namespace HvBase
