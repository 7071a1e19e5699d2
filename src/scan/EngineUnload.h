// Gives back, when the module is unloaded, the engines that scripts left registered: an engine
// holds its whole signature database, and nothing can reach it once the module is gone.
#pragma once

// Called with every registration: makes the unload step of the base-library loader release the
// local and the cloud engines still registered, before the base library itself goes.
void ReleaseEnginesAtUnload();
