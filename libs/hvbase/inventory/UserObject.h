// "id.hv.user.info.001": the accounts of the host's user database (files, or whatever NSS adds).
#pragma once

#include "HvBaseObjects.h"

namespace HvBaseLib {

class UserObject final : public HvBase::IUserObject {
public:
    // OnUser(name, uid) for every account.
    bool EnumUsers(HvBase::IEnumUsersCallback* callback) override;
};

}  // namespace HvBaseLib
