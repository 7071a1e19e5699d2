// Finds the local engine library in the engine folder (among the loaded libraries first, else by
// loading it) and asks its export for a factory. The library is never freed.
#pragma once

#include "PyrEngine.h"

bool LoadPyrEngineObject(const char* folder, IEngineObject** out);
