/*
 * The callback is never called, so no service is reported.
 */
#include "ServiceObject.h"

namespace HvBaseLib {

bool ServiceObject::EnumService(HvBase::IEnumServiceCallback*) { return false; }

}  // namespace HvBaseLib
