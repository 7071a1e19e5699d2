/*
 * The arguments are ignored and the callback is never called, so false comes without any
 * connection being reported.
 */
#include "NetInfoObject.h"

namespace HvBaseLib {

bool NetInfoObject::EnumNetLink(int32_t, HvBase::IEnumNetCallback*) { return false; }

bool NetInfoObject::Call1(int32_t, int32_t) { return false; }

bool NetInfoObject::Call2(int32_t, int32_t) { return false; }

bool NetInfoObject::Call3(int32_t, int32_t) { return false; }

bool NetInfoObject::Call4(int32_t) { return false; }

}  // namespace HvBaseLib
