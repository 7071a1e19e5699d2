// "id.hv.user.info.001": the user accounts of the host. Nothing is done yet: every operation answers false.
#pragma once

#include "HvBaseObjects.h"

namespace HvBaseLib {

class UserObject final : public HvBase::IUserObject {
public:
    bool EnumUsers(HvBase::IEnumUsersCallback* callback) override;
};

}  // namespace HvBaseLib
