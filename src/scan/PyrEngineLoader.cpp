#include "PyrEngineLoader.h"

#include <string>

#include "LibraryNames.h"
#include "LoadFailure.h"
#include "Platform.h"

bool LoadPyrEngineObject(const char* folder, IEngineObject** out) {
    // An empty folder (a conversion that failed) would name a library at the file-system root.
    if (folder == nullptr || *folder == '\0' || out == nullptr) return false;
    std::string path = folder;
    path += static_cast<char>(Platform::kSeparator);  // always added: the folder comes without one
    path += VorLibraryNames::kEngineLibraryA;
    Platform::ModuleHandle module = Platform::FindLoadedModuleA(path.c_str());
    if (module == nullptr) module = Platform::LoadModuleA(path.c_str());
    if (module == nullptr) {
        LoadFailure::Report(path, Platform::LastLoadError());
        return false;
    }
    auto create = reinterpret_cast<CreateEngineObjectFn>(Platform::FindEntry(module, kCreateEngineObjectName));
    if (create == nullptr) {
        LoadFailure::Report(path, LoadFailure::LacksEntry(kCreateEngineObjectName));
        return false;
    }
    return create(out);
}
