/*
 * The callback is never called, so no account is reported.
 */
#include "UserObject.h"

namespace HvBaseLib {

bool UserObject::EnumUsers(HvBase::IEnumUsersCallback*) { return false; }

}  // namespace HvBaseLib
