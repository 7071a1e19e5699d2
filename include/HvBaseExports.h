// The plain entry points that the base library exports, found by name at run time.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define HVBASE_EXPORT extern "C" __declspec(dllexport)
#else
#define HVBASE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace HvBase {

// Creates the object of a component id. True with a non-null object means usable. extra is
// null for the log, text-conversion and lock objects and otherwise points to a 32-bit word of
// the caller, which the library never writes back.
using CreateObjectFn = bool (*)(const char* id, void** object, void* extra);

// Gives an object back under the id it was created with; ("release_all", null) frees every
// object still alive.
using ReleaseObjectFn = void (*)(const char* id, void* object);

// Optional library initialisation with one 32-bit argument.
using InitVorBaseFn = bool (*)(int32_t arg);

constexpr const char* kCreateObjectName = "CreateObject";
constexpr const char* kReleaseObjectName = "ReleaseObject";
constexpr const char* kInitVorBaseName = "InitVorBase";
constexpr const char* kReleaseAll = "release_all";

}  // namespace HvBase
