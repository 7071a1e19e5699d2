/*
 * Creates four network objects in the constructor, forwards calls to them and releases them in the
 * destructor. The constructor drops Create's result, so a failure shows only later, when an
 * operation answers false. That answer can also come from the object itself.
 */
#include "NetHelper.h"

#include "ComponentObject.h"

namespace HvBase {

NetHelper::NetHelper() { Create(); }

NetHelper::~NetHelper() {
    ReleaseComponent(ComponentId::kNetInfo1, m_pNetInfo1);
    ReleaseComponent(ComponentId::kNetDown2, m_pNetDown2);
    ReleaseComponent(ComponentId::kNetInfo3, m_pNetInfo3);
    ReleaseComponent(ComponentId::kNetDown4, m_pNetDown4);
}

bool NetHelper::Create() {
    if (m_pNetInfo1 != nullptr && m_pNetDown2 != nullptr) return true;
    // The order decides what still works after a failure: if the third creation fails, the fourth
    // is not tried, so DownCall1 answers false, while EnumNetLink still reaches the first object.
    uint32_t word = 0;  // one extra word for all four creations; never read back
    // The first creation that fails stops the rest.
    return CreateComponent(ComponentId::kNetInfo1, m_pNetInfo1, &word) &&
           CreateComponent(ComponentId::kNetDown2, m_pNetDown2, &word) &&
           CreateComponent(ComponentId::kNetInfo3, m_pNetInfo3, &word) &&
           CreateComponent(ComponentId::kNetDown4, m_pNetDown4, &word);
}

// The InfoCall operations use the third object and DownCall1 the fourth; neither depends on the
// first one used by EnumNetLink.
bool NetHelper::InfoCall2(int32_t a, int32_t b) { return m_pNetInfo3 != nullptr && m_pNetInfo3->Call2(a, b); }
bool NetHelper::DownCall1(int32_t a) { return m_pNetDown4 != nullptr && m_pNetDown4->Call1(a); }
bool NetHelper::InfoCall1(int32_t a, int32_t b) { return m_pNetInfo3 != nullptr && m_pNetInfo3->Call1(a, b); }
bool NetHelper::InfoCall3(int32_t a, int32_t b) { return m_pNetInfo3 != nullptr && m_pNetInfo3->Call3(a, b); }
bool NetHelper::InfoCall4(int32_t a) { return m_pNetInfo3 != nullptr && m_pNetInfo3->Call4(a); }

bool NetHelper::EnumNetLink(int32_t kind, IEnumNetCallback* callback) {
    if (m_pNetInfo1 == nullptr) return false;
    return m_pNetInfo1->EnumNetLink(kind, callback);
}

}  // namespace HvBase
