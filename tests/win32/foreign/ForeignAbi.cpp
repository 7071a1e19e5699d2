/*
 * Ends the process with code 70 once a trapped slot is called, after sending one line with the
 * object's name and slot number to the base library's record, if its entry is found, and to
 * stderr.
 */
#include "ForeignAbi.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "HvFakeApi.h"
#include "LibraryNames.h"
#include "Platform.h"

namespace Foreign {

void Trapped(const Header* object, int slot) {
    std::string line = std::string("ERROR ") + (object != nullptr && object->name != nullptr ? object->name : "(object)") +
                       " slot " + std::to_string(slot) + " called: outside the contract";
    Platform::ModuleHandle base = Platform::FindLoadedModuleA(VorLibraryNames::kBaseLibraryA);
    if (auto record = reinterpret_cast<HvFakeRecordFn>(Platform::FindEntry(base, HVFAKE_RECORD))) record(line.c_str());
    std::fprintf(stderr, "%s\n", line.c_str());
    // _Exit runs no exit handlers and may leave streams unflushed, so the line is pushed out
    // first.
    std::fflush(stderr);
    std::_Exit(70);
}

}  // namespace Foreign
