// Wrapper of the base library's "id.hv.user.info.001" object; each operation forwards to
// one operation of the object and fails (false) without one.
#pragma once

#include <cstdint>

#include "HvBaseObjects.h"

namespace HvBase {

class UserHelper {
public:
    UserHelper();
    ~UserHelper();
    UserHelper(const UserHelper&) = delete;
    UserHelper& operator=(const UserHelper&) = delete;

    bool EnumUsers(IEnumUsersCallback* callback);

private:
    bool Create();

    IUserObject* m_pUser = nullptr;
};

}  // namespace HvBase
