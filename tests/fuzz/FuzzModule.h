// For the targets over the module's own code: the base library beside the target, loaded as
// the module's entry loads it, so that the module's text conversions are the real ones.
#pragma once

#include <cstdlib>
#include <string>

#include "AppFolder.h"
#include "HvBaseLoader.h"
#include "LibraryNames.h"

inline void LoadBaseLibraryOrStop() {
    std::wstring path = AppFolder().GetFolder() + VorLibraryNames::kBaseLibrary;
    if (!HvBaseLoader::Instance().Load(path.c_str(), 0)) std::abort();
}
