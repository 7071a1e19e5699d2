// The callbacks of the service, user and web-service enumerations; each collects its entries
// in arrival order for one Lua call.
#pragma once

#include <string>
#include <vector>

#include "HvBaseCallbacks.h"
#include "HvCallbacks.h"

struct ServiceRecord {
    std::string name;
    std::string path;
    uint32_t value = 0;
};

class ServiceCallbackImpl : public HvBase::IEnumServiceCallback {
public:
    uint32_t OnService(const char* name, const wchar_t* path, uint32_t value) noexcept override;
    // Replaces out with the service list JSON.
    void ToJson(std::string& out) const;
    // True when an entry could not be kept for want of memory: the list is no answer.
    bool Failed() const { return m_failed; }

private:
    std::vector<ServiceRecord> m_vecServices;
    bool m_failed = false;  // an entry could not be kept for want of memory
};

class HvUserCallbackImpl : public HvBase::IEnumUsersCallback, public HvCallbacks {
public:
    uint32_t OnUser(const wchar_t* name, uint32_t second) noexcept override;
    // Replaces out with the user list JSON.
    void ToJson(std::string& out) const;
    // True when an entry could not be kept for want of memory: the list is no answer.
    bool Failed() const { return m_failed; }

private:
    std::vector<std::string> m_vecLines;
    bool m_failed = false;  // an entry could not be kept for want of memory
};

// The module's own copy of a web-service record: the texts copied out of the library's record.
struct WebServiceRecordCopy {
    uint32_t value = 0;
    std::string texts[6];

    static WebServiceRecordCopy From(const WebServiceRecord& record);
};

class WebServiceCallbackImpl : public HvBase::IEnumWebServiceCallback {
public:
    uint32_t OnWebService(const WebServiceRecord* record) noexcept override;
    // Replaces out with a copy of the collected records.
    void GetRows(std::vector<WebServiceRecordCopy>& out) const;
    // True when an entry could not be kept for want of memory: the list is no answer.
    bool Failed() const { return m_failed; }

private:
    std::vector<WebServiceRecordCopy> m_vecWebServices;
    bool m_failed = false;  // an entry could not be kept for want of memory
};
