/*
 * Answers false whatever the argument, and keeps no state.
 */
#include "NetDownObject.h"

namespace HvBaseLib {

bool NetDownObject::Call1(int32_t) { return false; }

}  // namespace HvBaseLib
