// Wrapper of the base library's "id.hv.service.info.001" object; each operation forwards to
// one operation of the object and fails (false) without one.
#pragma once

#include <cstdint>

#include "HvBaseObjects.h"

namespace HvBase {

// Its operations are virtual; like the other wrappers it has no virtual destructor.

class ServiceHelper {
public:
    ServiceHelper();
    ~ServiceHelper();
    ServiceHelper(const ServiceHelper&) = delete;
    ServiceHelper& operator=(const ServiceHelper&) = delete;

    virtual bool EnumService(IEnumServiceCallback* callback);

private:
    bool Create();

    IServiceObject* m_pService = nullptr;
};

}  // namespace HvBase
