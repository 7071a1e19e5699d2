/*
 * The callback is never called, so no web service is reported.
 */
#include "WebServiceObject.h"

namespace HvBaseLib {

bool WebServiceObject::EnumWebServices(HvBase::IEnumWebServiceCallback*) { return false; }

}  // namespace HvBaseLib
