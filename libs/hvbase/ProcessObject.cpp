/*
 * The callback is never called, so no process is reported.
 */
#include "ProcessObject.h"

namespace HvBaseLib {

bool ProcessObject::EnumProcess(HvBase::IEnumProcessCallback*) { return false; }

}  // namespace HvBaseLib
