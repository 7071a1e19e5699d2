// File names of the run-time libraries beside the host: the base names of the product family
// with the platform's own suffix. Defined here only, for the module and the libraries alike.
#pragma once

#if defined(_WIN32)
#define VOR_LIB_SUFFIX ".dll"
#define VOR_LIB_SUFFIX_W L".dll"
#else
#define VOR_LIB_SUFFIX ".so"
#define VOR_LIB_SUFFIX_W L".so"
#endif

namespace VorLibraryNames {

constexpr const wchar_t* kBaseLibrary = L"HvBase" VOR_LIB_SUFFIX_W;
constexpr const char* kBaseLibraryA = "HvBase" VOR_LIB_SUFFIX;
constexpr const wchar_t* kCloudScanLibrary = L"VorCloudScan" VOR_LIB_SUFFIX_W;
constexpr const char* kEngineLibraryA = "libpyrcore" VOR_LIB_SUFFIX;

}  // namespace VorLibraryNames
