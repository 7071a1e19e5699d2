/*
 * Acquires one web service object at construction, enumerates through it and releases it at
 * destruction.
 */
#include "WebServiceHelper.h"

#include "ComponentObject.h"

namespace HvBase {

WebServiceHelper::WebServiceHelper() { Create(); }

WebServiceHelper::~WebServiceHelper() { ReleaseComponent(ComponentId::kWebService, m_pWebService); }

bool WebServiceHelper::Create() {
    uint32_t word = 0;  // the library's extra word; never read back
    return CreateComponent(ComponentId::kWebService, m_pWebService, &word);
}

bool WebServiceHelper::EnumWebServices(IEnumWebServiceCallback* callback) {
    // The check keeps a wrapper whose creation failed usable: it answers false without calling the
    // callback.
    if (m_pWebService == nullptr) return false;
    return m_pWebService->EnumWebServices(callback);
}

}  // namespace HvBase
