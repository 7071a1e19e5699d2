// The registries of engines that the process-wide context holds for this room: the local
// engines, then the cloud engines (whose lock "CloudScanHelperLock" is set up as it is made).
#pragma once

#include "CBaseApiContext.h"
#include "CloudScanHelper.h"
#include "PyrEngineRegistry.h"

struct EngineRegistries {
    PyrEngineRegistry local;
    CloudScanHelper cloud;
};

// What the module hands CBaseApiContext::SetEngineRegistriesMaker.
extern const CBaseApiContext::EngineRegistriesMaker kEngineRegistriesMaker;
