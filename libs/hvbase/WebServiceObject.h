// "id.hv.web.service.info.001": the web services of the host. Nothing is done yet: every operation answers false.
#pragma once

#include "HvBaseObjects.h"

namespace HvBaseLib {

class WebServiceObject final : public HvBase::IWebServiceObject {
public:
    bool EnumWebServices(HvBase::IEnumWebServiceCallback* callback) override;
};

}  // namespace HvBaseLib
