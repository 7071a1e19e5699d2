/*
 * Ties one service object to the wrapper's lifetime and lends it the caller's callback for an
 * enumeration.
 */
#include "ServiceHelper.h"

#include "ComponentObject.h"

namespace HvBase {

ServiceHelper::ServiceHelper() { Create(); }

ServiceHelper::~ServiceHelper() { ReleaseComponent(ComponentId::kService, m_pService); }

bool ServiceHelper::Create() {
    uint32_t word = 0;  // the library's extra word; never read back
    return CreateComponent(ComponentId::kService, m_pService, &word);
}

bool ServiceHelper::EnumService(IEnumServiceCallback* callback) {
    // False here means no object was made; below, it is the object's own answer.
    if (m_pService == nullptr) return false;
    return m_pService->EnumService(callback);
}

}  // namespace HvBase
