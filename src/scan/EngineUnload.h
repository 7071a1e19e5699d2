// Gives back, when the module is unloaded, the engines that scripts left registered: an engine
// holds its whole signature database, and nothing can reach it once the module is gone.
#pragma once

class CBaseApiContext;
class CloudScanHelper;

// Called with every registration: makes the unload step of the base-library loader release the
// engines still in that registry (for the local engines, the one the context holds), before the
// base library itself goes.
void ArrangeEngineReleaseAtUnload(CBaseApiContext* localRegistryHolder);
void ArrangeEngineReleaseAtUnload(CloudScanHelper* cloudRegistry);
// A cloud registry that goes away first (one made for a test) takes its engines out of that.
void ForgetEngineReleaseAtUnload(CloudScanHelper* cloudRegistry);
