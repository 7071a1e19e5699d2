/*
 * Owns one user object for as long as the wrapper lives and runs enumerations through it.
 */
#include "UserHelper.h"

#include "ComponentObject.h"

namespace HvBase {

UserHelper::UserHelper() { Create(); }

UserHelper::~UserHelper() { ReleaseComponent(ComponentId::kUser, m_pUser); }

bool UserHelper::Create() {
    uint32_t word = 0;  // the library's extra word; never read back
    return CreateComponent(ComponentId::kUser, m_pUser, &word);
}

bool UserHelper::EnumUsers(IEnumUsersCallback* callback) {
    // Creation is tried only in the constructor, so a wrapper without an object stays so.
    if (m_pUser == nullptr) return false;
    return m_pUser->EnumUsers(callback);
}

}  // namespace HvBase
