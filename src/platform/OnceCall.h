// A standard once-call over the platform's one-time-initialisation flag: callers arriving
// while the body runs wait for it; a body that returns sets the flag for the life of the
// process; a body that throws leaves it unset and the exception passes on to the caller.
#pragma once

#include <cstdlib>

#include "Platform.h"

namespace Platform {

template <class Body>
void CallOnce(OnceFlag& flag, Body&& body) {
    bool pending = false;
    if (!OnceBegin(flag, pending)) {
        std::abort();  // the operating system could not run its one-time initialisation
    }
    if (!pending) {
        return;
    }
    try {
        body();
    } catch (...) {
        OnceComplete(flag, false);
        throw;
    }
    OnceComplete(flag, true);
}

}  // namespace Platform
