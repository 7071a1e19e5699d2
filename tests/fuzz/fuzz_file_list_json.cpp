// The file list JSON of RVK_EnumFiles, written by hand, against the JSON writer over an ordered
// map: the input is a list of reports, each a flag byte and a path's bytes, ended by a zero
// byte. Paths reach the collector as the base library reports them, as wide text mapped from
// their bytes, and come back through the base library's own conversion.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FileListReference.h"
#include "FuzzCheck.h"
#include "FuzzModule.h"
#include "Utf8Text.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LoadBaseLibraryOrStop();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FileListReference::Reports reports;
    const char* at = reinterpret_cast<const char*>(data);
    const char* end = at + size;
    while (at < end) {
        const bool flag = (*at & 1) != 0;
        const char* path = ++at;
        while (at < end && *at != '\0') ++at;
        reports.push_back({VorText::Utf8ToWide(path, static_cast<size_t>(at - path)), flag});
        if (at < end) ++at;
    }
    const std::string collected = FileListReference::Collected(reports);
    const std::string expected = FileListReference::ByTheWriter(reports);
    FUZZ_CHECK(collected == expected, Shown(std::string(reinterpret_cast<const char*>(data), size)));
    return 0;
}
