// "id.hv.web.service.info.001": the web servers listening on the host.
#pragma once

#include "HvBaseObjects.h"

namespace HvBaseLib {

class WebServiceObject final : public HvBase::IWebServiceObject {
public:
    // One record per listening TCP socket (IPv4 and IPv6) that a known web server holds or
    // that is bound to a web port: value the port, text1 the program, text2 the address,
    // text3 "https" or "http", text4 the pid, text5 the executable, text6 the working folder
    // (empty when not readable).
    bool EnumWebServices(HvBase::IEnumWebServiceCallback* callback) override;
};

}  // namespace HvBaseLib
