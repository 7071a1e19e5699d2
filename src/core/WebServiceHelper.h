// Wrapper of the base library's "id.hv.web.service.info.001" object; each operation forwards to
// one operation of the object and fails (false) without one.
#pragma once

#include <cstdint>

#include "HvBaseObjects.h"

namespace HvBase {

// Its operations are virtual; like the other wrappers it has no virtual destructor.

class WebServiceHelper {
public:
    WebServiceHelper();
    ~WebServiceHelper();
    WebServiceHelper(const WebServiceHelper&) = delete;
    WebServiceHelper& operator=(const WebServiceHelper&) = delete;

    virtual bool EnumWebServices(IEnumWebServiceCallback* callback);

private:
    bool Create();

    IWebServiceObject* m_pWebService = nullptr;
};

}  // namespace HvBase
